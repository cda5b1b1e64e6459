#!/bin/bash
# Regenerates the README's pictures (docs/screens/*.png) from a run of the wizard's end-to-end check on the
# NTFS fixture image: the drive page, the scan options, the analysis page while it runs, the found files and the
# finish page. The help file's quick-start page shows them too (tools/make_help.py). The
# nine-step wizard's pages come from its window tests.
#   scripts/update_screenshots.sh [BUILD]      (BUILD defaults to build/; it is built and its fixtures made first)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="${1:-$here/build}"
bash "$here/scripts/build.sh" "$build"
(cd "$build" && ctest -R "wineprefix_setup|fixtures_setup" >/dev/null)
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
image=ntfs_images/ntfs_c4096.img
# The analysis of the small image can end before its page is photographed: the run is tried again then.
for attempt in 1 2 3; do
  bash "$here/tests/scripts/wizard_end_to_end.sh" "$build" "$here" "$shots" "$image"
  [ -f "$shots/wizard_ntfs_c4096_3_analysis_running.png" ] && break
  echo "attempt $attempt: the analysis ended before it was photographed"
done
mkdir -p "$here/docs/screens"
for pair in 1_drive_page:drive_page 2_scan_options:scan_options 3_analysis_running:analysis_running 4_found_files:found_files 7_finish:finish_page; do
  from="$shots/wizard_ntfs_c4096_${pair%%:*}.png"
  if [ ! -f "$from" ] && [ "${pair##*:}" = analysis_running ] && [ -f "$here/docs/screens/analysis_running.png" ]; then
    echo "the analysis was never photographed running: docs/screens/analysis_running.png is kept as it was"
    continue
  fi
  [ -f "$from" ] || { echo "missing screenshot: $from"; exit 1; }
  # Stripped of the time stamps ImageMagick writes, so an unchanged window gives an unchanged file.
  convert "$from" -strip "$here/docs/screens/${pair##*:}.png"
done
# The nine-step wizard's pages, from its window tests over the FAT16 test image (the tests save them in
# BUILD/screens): the welcome page, the file-system pass, the found files and the sector scan stopped.
tests="$build/screens"
bash "$here/tests/run-wine.sh" "$build" AppTests.exe --gtest_filter='CNineStepWizardTest.*' >/dev/null
for pair in EveryOwnPageHasItsHeaderAndAScreenshot_step0:nine_welcome \
            ThePageFlowInEachScanModeWithNextBackAndTheQuestions_step5:nine_file_system \
            ThePageFlowInEachScanModeWithNextBackAndTheQuestions_step6:nine_found_files \
            StopOnEitherScanPageLeavesTheWizardThereAndIgnoresTheCompletionThatFollows_stopped_step7:nine_sector_scan; do
  from="$tests/CNineStepWizardTest_${pair%%:*}.png"
  if [ ! -f "$from" ] && [ "${pair##*:}" = analysis_running ] && [ -f "$here/docs/screens/analysis_running.png" ]; then
    echo "the analysis was never photographed running: docs/screens/analysis_running.png is kept as it was"
    continue
  fi
  [ -f "$from" ] || { echo "missing screenshot: $from"; exit 1; }
  convert "$from" -strip "$here/docs/screens/${pair##*:}.png"
done
echo "docs/screens updated"
