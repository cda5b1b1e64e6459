/* Resource ids of the filters sheet's pages (resources/Filters.rc). */
#pragma once

#define IDD_FILTERS_GENERAL 298
#define IDD_FILTERS_FILE_TYPES 299
