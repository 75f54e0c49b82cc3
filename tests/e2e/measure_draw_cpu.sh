#!/usr/bin/env bash
# Share of one core that drawing the editor costs while an 8-note chord plays on the TOCAR page: the harness's CPU
# time over 20 s with the editor open, minus the same without an editor (the audio rendering alone).
# Run from the build folder under Xvfb with a window manager, e.g.
#   xvfb-run -a -s '-screen 0 2560x1600x24' sh -c 'openbox & ../tests/e2e/measure_draw_cpu.sh'
set -eu
harness=./tests/e2e/VelqoraEditorHarness
seconds=20
ticks=$(getconf CLK_TCK)
cpu_of() {
    "$harness" /tmp/velqora-cpu-report.txt --scale 1.0 --chord "$@" &
    pid=$!
    sleep 3
    start=$(awk '{print $14 + $15}' /proc/$pid/stat)
    sleep $seconds
    end=$(awk '{print $14 + $15}' /proc/$pid/stat)
    kill $pid
    wait $pid 2>/dev/null || true
    echo $(( end - start ))
}
with=$(cpu_of)
without=$(cpu_of --no-editor)
awk -v w="$with" -v wo="$without" -v t="$ticks" -v s="$seconds" 'BEGIN {
    printf "with editor: %.1f %% of a core, without: %.1f %%, drawing: %.1f %%\n", 100*w/t/s, 100*wo/t/s, 100*(w-wo)/t/s }'
