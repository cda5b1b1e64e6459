/* Resource ids of the nine-step wizard's own pages (resources/WizardNineStep.rc); their control ids are written
   out as numbers there, the numbers the language files key the texts by. */
#pragma once

#define IDD_WIZARD9_WELCOME 390
#define IDD_WIZARD9_FILE_TYPES 327
#define IDD_WIZARD9_SCAN_MODE 329
#define IDD_WIZARD9_OPTIONS 330
#define IDD_WIZARD9_FILE_SYSTEM 331
#define IDD_WIZARD9_VIEW_FILE_SYSTEM 332
#define IDD_WIZARD9_SECTOR_SCAN 336
#define IDD_WIZARD9_VIEW_SECTORS 337
