/* Resource ids of the program's own dialogs, bitmaps and icons (menus and commands are in engine/base/Messages.h). */
#pragma once

#define IDR_MAINFRAME 128
#define IDD_WIZARD_START 1999

#define IDC_STATIC (-1)

// The wizards' left bar and its browser control.
#define IDD_WIZARD_LEFTBAR 396
#define IDC_WIZARD_BROWSER 1133

// The file-format windows (resources/FileFormats.rc): the format trees' icons.
#define IDI_FOLDER_OPEN 203   /* a format group; the files tree's open folder */
#define IDI_FOLDER 204        /* a format without an icon of its own; the files tree's folder */
