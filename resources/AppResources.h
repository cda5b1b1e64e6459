/* Resource ids of the splash picture, the settings sheet's pages and their icons. */
#pragma once

#define IDB_SPLASH 266

// The settings sheet's pages (their control ids are those the language files key them by).
#define IDD_SETTINGS_COMMON 3540
#define IDD_SETTINGS_CONFIRMS 3541
#define IDD_SETTINGS_FILE_TYPES 3542
#define IDD_SETTINGS_TEMPORARY 3543
#define IDD_SETTINGS_DRIVE_ACCESS 3544
#define IDD_SETTINGS_LOGGING 3545
#define IDD_SETTINGS_LANGUAGES 3546

// The pages' 48 x 48 icons.
#define IDI_SETTINGS_LANGUAGES 302
#define IDI_SETTINGS_COMMON 352
#define IDI_SETTINGS_CONFIRMS 353
#define IDI_SETTINGS_DRIVE_ACCESS 354
#define IDI_SETTINGS_FILE_TYPES 355
#define IDI_SETTINGS_LOGGING 357
#define IDI_SETTINGS_TEMPORARY 358
