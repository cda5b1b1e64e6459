/* Resource ids of the volume information sheet's pages (resources/VolumeInformation.rc). */
#pragma once

#define IDD_VOLUME_GENERAL 360
#define IDD_VOLUME_CAPABILITIES 361
#define IDD_VOLUME_INFORMATION 362

/* The General page's 48 x 48 icon: the one the settings' Common page shows (resources/Settings.rc). */
#define IDI_VOLUME_GENERAL 352
