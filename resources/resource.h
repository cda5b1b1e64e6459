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
// The File Format Properties sheet's caption icon and pages.
#define IDI_FORMAT_PROPERTIES 129
#define IDD_FORMAT_SIGNATURE 313
#define IDD_FORMAT_TECHNICAL 314
#define IDD_FORMAT_DESCRIPTION 319
#define IDC_FORMAT_TITLE 1123
#define IDC_FORMAT_DESCRIPTION 1139
#define IDC_FORMAT_URL 1142
#define IDC_FORMAT_ID 1118
#define IDC_FORMAT_GROUP 1045
#define IDC_FORMAT_SIZE 1151
#define IDC_FORMAT_PREFIX 1141
#define IDC_FORMAT_ORDER 316
#define IDC_FORMAT_EXTENSIONS 1150
#define IDC_SIGNATURE_FRAME 1159
#define IDC_SIGNATURE_COUNT 1239
#define IDC_SIGNATURE_PREVIOUS 1245
#define IDC_SIGNATURE_ADD 1030
#define IDC_SIGNATURE_REMOVE 1136
#define IDC_SIGNATURE_NEXT 1244
#define IDC_SIGNATURE_NUMBER 1246
// Labels of the sheet's pages (ids of their own so the language files can translate them).
#define IDC_FORMAT_TITLE_LABEL 2301
#define IDC_FORMAT_DESCRIPTION_LABEL 2302
#define IDC_FORMAT_URL_LABEL 2303
#define IDC_FORMAT_ID_LABEL 2311
#define IDC_FORMAT_GROUP_LABEL 2312
#define IDC_FORMAT_SIZE_LABEL 2313
#define IDC_FORMAT_SIZE_HINT 2314
#define IDC_FORMAT_PREFIX_LABEL 2315
#define IDC_FORMAT_PREFIX_HINT 2316
#define IDC_FORMAT_ORDER_LABEL 2317
#define IDC_FORMAT_ORDER_HINT 2318
#define IDC_FORMAT_EXTENSIONS_LABEL 2319
#define IDC_FORMAT_EXTENSIONS_HINT 2320
#define IDC_SIGNATURE_COUNT_LABEL 2331
// The find pane's search bar.
#define IDD_FIND_BAR 281
#define IDC_FIND_NAME 1062
#define IDC_FIND_DATE_FROM 1066
#define IDC_FIND_DATE_TO 1067
#define IDC_FIND_SIZE 1070
#define IDC_FIND_LINE1 1071
#define IDC_FIND_LINE2 1072
#define IDC_FIND_LINE3 1073
#define IDC_FIND_LINE4 1075
#define IDC_FIND_SIZE_ANY 1077
#define IDC_FIND_SIZE_SMALL 1079
#define IDC_FIND_SIZE_MEDIUM 1080
#define IDC_FIND_SIZE_LARGE 1081
#define IDC_FIND_SIZE_SPECIFY 1082
#define IDC_FIND_DATE_ANY 1084
#define IDC_FIND_DATE_WEEK 1085
#define IDC_FIND_DATE_MONTH 1086
#define IDC_FIND_DATE_YEAR 1087
#define IDC_FIND_DATE_SPECIFY 1088
#define IDC_FIND_UNIT 1089
#define IDC_FIND_DELETED_ONLY 1090
#define IDC_FIND_IGNORE_FOLDERS 1091
#define IDC_FIND_COMPARE 1045
#define IDC_FIND_NAME_LABEL 2341
#define IDC_FIND_NAME_HINT 2342
#define IDC_FIND_DATE_LABEL 2343
#define IDC_FIND_FROM_LABEL 2344
#define IDC_FIND_TO_LABEL 2345
#define IDC_FIND_SIZE_LABEL 2346
