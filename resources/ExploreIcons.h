/* Icon ids of the drive and folder tree and the found-files list (drawn by tools/make_icons.py). */
#pragma once

/* Rows and folder nodes. */
#define IDI_FILE 201
#define IDI_FILE_DELETED 202
#define IDI_FOLDER_OPEN 203
#define IDI_FOLDER 204
#define IDI_FOLDER_DELETED_OPEN 205
#define IDI_FOLDER_DELETED 206
#define IDI_FOLDER_HOLDS_DELETED 207
#define IDI_FOLDER_HOLDS_DELETED_OPEN 208
#define IDI_LOST_FOLDER 274
#define IDI_LOST_FOLDER_OPEN 275
#define IDI_SCAN_FILE 364
#define IDI_SCAN_FILE_DELETED 365
/* Stand-ins for the shell's icons of My Computer and the Recycle Bin. */
#define IDI_COMPUTER 214
#define IDI_RECYCLE_BIN 307
/* Drive nodes. */
#define IDI_PHYSICAL_DRIVE 222
#define IDI_LOGICAL_DRIVE 223
#define IDI_DRIVE_IMAGE 224
#define IDI_FOUND_PARTITION 225
#define IDI_REMOVABLE_DRIVE 236
#define IDI_PARTITION 306
#define IDI_SCAN_DRIVE 366
/* Check-mark states of the tree. */
#define IDI_CHECK_CLEAR 209
#define IDI_CHECK_SET 210
#define IDI_CHECK_PART 211
/* Sort markers of the list's header. */
#define IDI_SORT_UP 303
#define IDI_SORT_DOWN 304
