// The program's own window messages, found-item change codes and command ids (also read by the .rc files).
#ifndef VANTRELL_MESSAGES_H
#define VANTRELL_MESSAGES_H

// Plain #defines only: resource scripts include this file, and windres knows no C++.
// Messages lie in the application range, WM_APP = 0x8000; the numbers are part of the
// program's contract with its own windows, so each is written out in full.

#define WM_LOG_LINE 32873             /* WM_APP+0x69  wParam: stored log line (owned by the log) */
#define WM_STATUS_TEXT 32874          /* WM_APP+0x6A  wParam: string id of a status text; sent */
#define WM_FS_ANALYSIS_DONE 32875     /* WM_APP+0x6B */
#define WM_SECTOR_SCAN_DONE 32876     /* WM_APP+0x6C  wParam: the CVolume */
#define WM_LAYOUT_PANES 32878         /* WM_APP+0x6E */
#define WM_ANALYSIS_FINISHED 32879    /* WM_APP+0x6F  wParam: the CVolume */
#define WM_RECOVERY_PROGRESS 32979    /* WM_APP+0xD3  kept numbered; not posted: the dialog reads the job on a timer */
#define WM_IMAGE_PROGRESS 32981       /* WM_APP+0xD5 */
#define WM_IMAGE_ERROR 32982          /* WM_APP+0xD6  lParam: GetLastError() */
#define WM_IMAGE_DONE 32983           /* WM_APP+0xD7 */
#define WM_PROGRESS_TOGGLED 33069     /* WM_APP+0x12D */
#define WM_FILES_KEY 33070            /* WM_APP+0x12E wParam: VK_RETURN or VK_BACK, lParam: sender */
#define WM_START_RECOVERY 33073       /* WM_APP+0x131 */
#define WM_TREE_CHECK_CLICKED 33080   /* WM_APP+0x138 wParam: the click's number (0: none), lParam: tree item */
#define WM_UPDATE_TITLE 33081         /* WM_APP+0x139 */
#define WM_FILES_FOCUS 33082          /* WM_APP+0x13A wParam: list or tree window */
#define WM_FIND 33083                 /* WM_APP+0x13B */
#define WM_FIND_RESET 33084           /* WM_APP+0x13C */
#define WM_PAGE_INITIALIZED 33087     /* WM_APP+0x13F sent by every property page to its sheet */
#define WM_SHEET_LAYOUT 33088         /* WM_APP+0x140 */
#define WM_SHOW_ITEM 33089            /* WM_APP+0x141 */
#define WM_TREE_SELECTION 33090       /* WM_APP+0x142 lParam: selected CVolume or CFoundItem */
#define WM_FOUND_ITEM_CHANGED 33268   /* WM_APP+0x1F4 wParam: CFoundItem, lParam: FIC_ code */
#define WM_FOUND_VOLUME 33270         /* WM_APP+0x1F6 wParam: the new CVolume */
#define WM_TEXTS_TRANSLATED 33271     /* WM_APP+0x1F7 */
#define WM_MEDIUM_CHANGED 33274       /* WM_APP+0x1FA wParam, lParam: those of WM_DEVICECHANGE */
#define WM_FILL_FILES_LIST 33275      /* WM_APP+0x1FB wParam: folder CFoundItem or 0 */
#define WM_FS_ANALYSIS_STARTED 33276  /* WM_APP+0x1FC wParam: the CVolume */
#define WM_SECTOR_SCAN_STARTED 33277  /* WM_APP+0x1FD wParam: the CVolume */
#define WM_THREAD_ENDED 33290         /* WM_APP+0x20A wParam: the watch's serial, lParam: 1 ended, 0 time ran out */

// lParam codes of WM_FOUND_ITEM_CHANGED.
#define FIC_ADDED 1
#define FIC_SCAN_ADDED 2
#define FIC_SCAN_CONFIRMED 4
#define FIC_LOST_FOLDER_ADDED 16
#define FIC_PLACEHOLDER_TAKEN 32

// Command ids shared by menus, accelerators, toolbars and dialog buttons. The string-table entry
// of the same number, where there is one, holds the command's hint and tooltip ("hint\ntooltip").
#define ID_SHOW_LOG_FILE 134
#define ID_WIZARD_MENU 32771
#define ID_START_ANALYZING 32774
#define ID_STOP_ANALYZING 32775
#define ID_RESCAN_DRIVES 32781
#define ID_CREATE_DRIVE_IMAGE 32782
#define ID_LOAD_DRIVE_IMAGE 32783
#define ID_RECOVER 32787
#define ID_VISIT_WEBSITE 32789
#define ID_VIEW_SEARCH 32791
#define ID_WIZARD_SETTINGS 32792
#define ID_VIEW_LEGEND 32794
#define ID_EMAIL_SUPPORT 32795
#define ID_INFORMATION 32797
#define ID_SETTINGS 32798
#define ID_SETTINGS_CONFIRMATIONS 32799
#define ID_SETTINGS_DRIVE_ACCESS 32800
#define ID_SETTINGS_LANGUAGE 32801
#define ID_SETTINGS_COMMON 32802
#define ID_FILTERS 32803
#define ID_CHECK_ALL 32804
#define ID_UNCHECK_ALL 32805
#define ID_FILE_TYPE_PROPERTIES 32808
#define ID_TRY_TO_OPEN 32809
#define ID_SETTINGS_TEMPORARY_FOLDER 32810
#define ID_SETTINGS_LOGGING 32811
#define ID_RECOVERY_GUIDE 32817
#define ID_HELP_SEARCH 32818
#define ID_SETTINGS_FILE_TYPES 32829
#define ID_SET_NEW_SIZE 32831
#define ID_SEND_FEEDBACK 32838
#define ID_MODE_EXPLORER_LEGEND 32839
#define ID_MODE_WIZARD 32840
#define ID_MODE_EXPLORER 32841
#define ID_MODE_EXPLORER2 32842
#define ID_RESET_SIZE 32845
#define ID_SEARCH_LOST_DRIVES 32862
#define ID_REFRESH_DRIVES 32868
#define ID_SELECT_DRIVE 32871
#define ID_DRIVE_PROPERTIES 32872
#define ID_MODE_WIZARD4 32874   /* a mode value only; equal to WM_STATUS_TEXT, the two never meet */
#define ID_MODE_NONE 32875
#define ID_EDIT_COPY 57634
#define ID_EDIT_SELECT_ALL 57642
#define ID_EDIT_UNDO 57643
#define ID_APP_ABOUT 57664
#define ID_APP_EXIT 57665
#define ID_HELP 57670
#define ID_NEXT_PANE 57680
#define ID_PANE_CLOSE 57682
#define ID_VIEW_TOOLBAR 59392
#define ID_VIEW_STATUS_BAR 59393

// Menu and accelerator resources.
#define IDR_MAINMENU 128       /* explorer frame's menu bar; the wizards' context menus */
#define IDR_ACCELERATORS 128   /* loaded by the explorer frame only */
#define IDR_DRIVE_MENU 379     /* drive tree's context menu in the nine-step wizard */
#define IDR_WIZARD_MENU 387    /* the wizards' "Menu..." pop-up */
#define IDR_FILE_TYPE_MENU 295 /* file-type trees: Properties... */
#define IDR_FILE_TYPES_MENU 316 /* file-type trees: Check All, Uncheck All, Properties... */

#endif
