#!/bin/bash
# End to end through the explorer frame: the wizard's check (wizard_end_to_end.sh) run with the frame's mode
# stored in the prefix, its driver choosing the drive in the frame's tree, Start Analyzing, the Filesystem
# folder, Select All, Recover, the target folder, the progress, Exit. Every live file of The Sleuth Kit's
# listing must then be in the target folder at its path, byte-identical. Screenshots: BUILD/screens/frame_*.png.
#   frame_end_to_end.sh BUILD SRC [SHOTS_DIR [IMAGE...]]
E2E_MODE=frame exec bash "$(dirname "$0")/wizard_end_to_end.sh" "$@"
