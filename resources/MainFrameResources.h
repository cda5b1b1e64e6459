/* Resource ids of the explorer frame's toolbar and menu icons (the legend page's are in resource.h). */
#pragma once

// The toolbar's and the command bar's icons (16, 24 and 32 pixels each).
#define IDI_FRAME_ANALYZE 247
#define IDI_FRAME_RECOVER 248
#define IDI_FRAME_STOP 249
#define IDI_FRAME_FIND 250
#define IDI_FRAME_SETTINGS 251
#define IDI_FRAME_ABOUT 252
#define IDI_FRAME_WEBSITE 253
#define IDI_FRAME_HELP 254
#define IDI_FRAME_RESCAN 255
