/* Resource ids of the program's own dialogs, bitmaps and icons (menus and commands are in engine/base/Messages.h). */
#pragma once

#define IDR_MAINFRAME 128
#define IDD_WIZARD_START 1999

#define IDC_STATIC (-1)

// The wizards' left bar and its browser control.
#define IDD_WIZARD_LEFTBAR 396
#define IDC_WIZARD_BROWSER 1133
