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

// Icons of found items and drives (16 x 16 and 32 x 32) and the recover dialog's picture; the plain folder
// icons are IDI_FOLDER and IDI_FOLDER_OPEN above (all drawn by tools/make_icons.py, in ExploreView.rc).
#define IDI_ITEM_FILE 201
#define IDI_ITEM_FILE_DELETED 202
#define IDI_ITEM_FOLDER_DELETED_OPEN 205
#define IDI_ITEM_FOLDER_DELETED 206
#define IDI_ITEM_FOLDER_WITH_DELETED 207
#define IDI_ITEM_FOLDER_WITH_DELETED_OPEN 208
#define IDI_ITEM_FOLDER_LOST 274
#define IDI_ITEM_FOLDER_LOST_OPEN 275
#define IDI_DRIVE_LOGICAL 223
#define IDI_PARTITION_FOUND 225
#define IDB_RECOVER_PICTURE 276

// Texts of dialogs that have no id of their own elsewhere get one here, so that the language files
// reach them (1900..1999: no dialog of the program gives these numbers another use).

// The recover dialog.
#define IDD_ON_RECOVERY 237
#define IDC_RECOVER_TITLE 1060
#define IDC_RECOVER_PICTURE 1177
#define IDC_TARGET_FOLDER 1032
#define IDC_BROWSE_TARGET 1034
#define IDC_KEEP_FOLDER_STRUCTURE 1113
#define IDC_RECOVER_TARGET_TEXT 1901
#define IDC_RECOVER_WARNING_TEXT 1902

// The recovery progress dialog.
#define IDD_RECOVERY_PROGRESS 239
#define IDC_TOTAL_COUNT 1038
#define IDC_TOTAL_PROGRESS 1035
#define IDC_CURRENT_FILE 1039
#define IDC_FILE_PROGRESS 1036
#define IDC_GO_TO_RECOVERED 1044
#define IDC_TOTAL_PROGRESS_TEXT 1903
#define IDC_CURRENT_FILE_TEXT 1904

// The try-to-open warning.
#define IDD_TRY_OPEN 301
#define IDC_HIDE_TRY_OPEN_WARNING 1126
#define IDC_TRY_OPEN_TEXT1 1905
#define IDC_TRY_OPEN_TEXT2 1906
#define IDC_TRY_OPEN_TEXT3 1907

// The probable file size dialog.
#define IDD_PROBABLE_FILE_SIZE 106
#define IDC_PS_DESCRIPTION 1228
#define IDC_PS_OFFSET 1229
#define IDC_PS_NAME 1230
#define IDC_PS_TYPE 1231
#define IDC_PS_CONDITION 1232
#define IDC_PS_DEFAULT_SIZE 1237
#define IDC_PS_NEXT_ANY 1235
#define IDC_PS_NEXT_SAME 1236
#define IDC_PS_UNIT 1089
#define IDC_PS_CUSTOM_NUMBER 1070
#define IDC_PS_RULE_DEFAULT 1087
#define IDC_PS_RULE_NEXT_ANY 1088
#define IDC_PS_RULE_NEXT_SAME 1123
#define IDC_PS_RULE_CUSTOM 1124
#define IDC_PS_SCOPE_FILE 1122
#define IDC_PS_SCOPE_TYPE 1085
#define IDC_PS_SCOPE_ANY 1086
#define IDC_PS_SKIP 5
#define IDC_PS_INFO_TEXT 1910
#define IDC_PS_OFFSET_TEXT 1911
#define IDC_PS_NAME_TEXT 1912
#define IDC_PS_TYPE_TEXT 1913
#define IDC_PS_CONDITION_TEXT 1914
#define IDC_PS_SIZE_GROUP 1915
#define IDC_PS_SCOPE_GROUP 1916

// The drive-image dialog.
#define IDD_CREATE_IMAGE 279
#define IDC_IMAGE_PATH_TEXT 1309
#define IDC_IMAGE_PATH 1216
#define IDC_IMAGE_ELAPSED_TEXT 1310
#define IDC_IMAGE_ELAPSED 1162
#define IDC_IMAGE_SPEED_TEXT 1311
#define IDC_IMAGE_SPEED 1161
#define IDC_IMAGE_PROGRESS 1035
#define IDC_IMAGE_BAD_TEXT 1917
#define IDC_IMAGE_BAD 1918

// The file information dialog and the fragments list.
#define IDD_FILE_INFORMATION 348
#define IDC_FI_ICON 1107
#define IDC_FI_NAME 1105
#define IDC_FI_ID_TEXT 1347
#define IDC_FI_ID 1094
#define IDC_FI_PARENT_TEXT 1348
#define IDC_FI_PARENT 1095
#define IDC_FI_OFFSET_TEXT 1349
#define IDC_FI_OFFSET 1096
#define IDC_FI_SECTORS_LIST 1345
#define IDC_FI_CLUSTERS_LIST 1346
#define IDC_FI_SIZE_TEXT 1350
#define IDC_FI_SIZE 1102
#define IDC_FI_DISK_SIZE_TEXT 1351
#define IDC_FI_DISK_SIZE 1101
#define IDC_FI_TYPE_TEXT 1352
#define IDC_FI_TYPE 1104
#define IDC_FI_SIGNATURE_TEXT 1353
#define IDC_FI_SIGNATURE 1258
#define IDC_FI_STATUS_TEXT 1354
#define IDC_FI_STATUS 1097
#define IDC_FI_LOCATION_TEXT 1355
#define IDC_FI_LOCATION 1103
#define IDC_FI_CREATED_TEXT 1356
#define IDC_FI_CREATED 1098
#define IDC_FI_MODIFIED_TEXT 1357
#define IDC_FI_MODIFIED 1099
#define IDC_FI_ACCESSED_TEXT 1358
#define IDC_FI_ACCESSED 1100
#define IDC_FI_LINE1 1225
#define IDC_FI_LINE2 1226
#define IDC_FI_LINE3 1227
#define IDD_FILE_RUNS 383
#define IDC_RUNS_LIST 1344
#define IDC_RUNS_NO_DATA 1919

// The computer page and its browser.
#define IDD_MY_COMPUTER 101
#define IDC_MY_COMPUTER_BROWSER 1131
// The explorer frame's legend page: one browser control that fills the dialog.
#define IDD_LEGEND 103
#define IDC_LEGEND_BROWSER 1133
