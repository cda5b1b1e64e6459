/* Resource ids of the program's own dialogs, bitmaps and icons (menus and commands are in engine/base/Messages.h). */
#pragma once

#define IDR_MAINFRAME 128

#define IDC_STATIC (-1)

// The wizards' left bar and its browser control.
#define IDD_WIZARD_LEFTBAR 396
#define IDC_WIZARD_BROWSER 1133

// The file-format windows (resources/FileFormats.rc): the format trees' icons.
#define IDI_FOLDER_OPEN 203   /* a format group; the files tree's open folder */
#define IDI_FOLDER 204        /* a format without an icon of its own; the files tree's folder */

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

// The four-step wizard: the header picture and its pages (their control ids are those the language files
// key them by; several pages share an id for the same role).
#define IDB_WIZARD_HEADER 325
#define IDD_WIZARD_SELECT_DISK 3620
#define IDD_WIZARD_SCAN_PARAM 3621
#define IDD_WIZARD_ANALYSING 3622
#define IDD_WIZARD_EXPLORE_FOUND 3623
#define IDD_WIZARD_FINISH 3624
#define IDC_WIZ_VIEW_FRAME 1220
#define IDC_WIZ_NEXT_HINT 1182
#define IDC_WIZ_SELECT_TEXT 1282
#define IDC_WIZ_TARGET_TEXT 1215
#define IDC_WIZ_TARGET_FOLDER 1032
#define IDC_WIZ_BROWSE 1034
#define IDC_WIZ_TARGET_WARNING 1184
#define IDC_WIZ_TYPES_LINE 1366
#define IDC_WIZ_TYPES_TEXT 1300
#define IDC_WIZ_TYPES_TREE 1042
#define IDC_WIZ_VOLUME_TEXT 1214
#define IDC_WIZ_VOLUME 1275
#define IDC_WIZ_FOUND_TEXT 1361
#define IDC_WIZ_FOUND 1363
#define IDC_WIZ_FS_TEXT 1365
#define IDC_WIZ_FS_PROGRESS 1362
#define IDC_WIZ_SKIP 1364
#define IDC_WIZ_SECTORS_TEXT 1216
#define IDC_WIZ_SECTORS_PROGRESS 1036
#define IDC_WIZ_STOP 1367
#define IDC_WIZ_POSITION_TEXT 1290
#define IDC_WIZ_POSITION 1174
#define IDC_WIZ_END_TEXT 1291
#define IDC_WIZ_END 1175
#define IDC_WIZ_LINE_TOP 1225
#define IDC_WIZ_LINE_LOG 1226
#define IDC_WIZ_LOG_TEXT 1293
#define IDC_WIZ_ERRORS_TEXT 1288
#define IDC_WIZ_ERRORS 1173
#define IDC_WIZ_LOG 1171
#define IDC_WIZ_STATUS_TEXT 1368
#define IDC_WIZ_STATUS 1197
#define IDC_WIZ_FOUND_FILES_TEXT 1214
#define IDC_WIZ_RECOVER 1177
#define IDC_WIZ_FILTERS 1276
#define IDC_WIZ_FINISH_FOUND_TEXT 1214
#define IDC_WIZ_FINISH_FOUND 1181
#define IDC_WIZ_FINISH_RECOVERED_TEXT 1215
#define IDC_WIZ_FINISH_RECOVERED 1180
#define IDC_WIZ_EXPLORE_RECOVERED 1223
#define IDC_WIZ_EXPLORE_TEXT 1193
#define IDC_WIZ_ANOTHER_DRIVE 1030
#define IDC_WIZ_ANOTHER_TEXT 1194
#define IDC_WIZ_FEEDBACK 1031
#define IDC_WIZ_FEEDBACK_TEXT 1195
