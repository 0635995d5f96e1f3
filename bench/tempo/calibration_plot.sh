#!/bin/bash
# The calibration plot of ringbeat-tempo's confidence: for each tenth of the confidence scale,
# the share of files whose tempo was right (Acc1, within 4 %), generated sets and recorded
# music apart, with each bar's count above it; a line at 95 % and one at confidence 0.8 (the
# files above it should be right 95 % of the time). Drawn by ffmpeg (lavfi colour source,
# drawbox, drawtext), as a PNG.
# Usage: bench/tempo/calibration_plot.sh CALIBRATION OUT.png
#   CALIBRATION: "SET CONFIDENCE RIGHT" per line, as ringbeat_tempo_accuracy --calibration
#   writes (RIGHT 1 or 0; a confidence below 0 means none was given and counts as 0).
set -euo pipefail
input=${1:?usage: calibration_plot.sh CALIBRATION OUT.png}
out=${2:?usage: calibration_plot.sh CALIBRATION OUT.png}
font=$(fc-match -f '%{file}' 'DejaVu Sans' 2>/dev/null || true)
[[ -f $font ]] || { echo "needs a font (fonts-dejavu-core)"; exit 1; }

filter=$(awk -v font="$font" '
  function text(x, y, s, size) {
    gsub(/:/, "\\:", s)  # the option separator; the quotes keep the commas from the graph
    printf ",drawtext=fontfile=%s:expansion=none:fontsize=%d:fontcolor=black:x=%d:y=%d:text=\047%s\047", font, size, x, y, s
  }
  function box(x, y, w, h, colour) { printf ",drawbox=x=%d:y=%d:w=%d:h=%d:color=%s:t=fill", x, y, w, h, colour }
  {
    c = $2 < 0 ? 0 : $2
    bin = int(c * 10); if (bin > 9) bin = 9
    kind = ($1 ~ /generator/) ? 0 : 1
    n[kind, bin]++; right[kind, bin] += $3
    if (c > 0.8) { hi[kind]++; hiRight[kind] += $3 }
  }
  END {
    x0 = 90; top = 100; w = 680; h = 320; bottom = top + h
    printf "color=c=white:s=820x520:d=1"
    box(x0, top, 1, h, "black"); box(x0, bottom, w, 1, "black")
    for (p = 0; p <= 100; p += 25) {
      y = bottom - p / 100 * h
      box(x0 - 6, y, 6, 1, "black"); text(x0 - 50, y - 8, sprintf("%d %%", p), 15)
    }
    for (t = 0; t <= 10; t++) {
      x = x0 + t / 10 * w
      box(x, bottom, 1, 6, "black"); text(x - 12, bottom + 10, sprintf("%.1f", t / 10), 15)
    }
    # 95 % correct, and the 0.8 confidence mark.
    box(x0, bottom - 0.95 * h, w, 1, "red"); text(x0 + w - 60, bottom - 0.95 * h - 20, "95 %", 14)
    box(x0 + 0.8 * w, top, 1, h, "gray")
    colour[0] = "0x4a7fc1"; colour[1] = "0xe08a2c"
    for (b = 0; b < 10; b++) {
      for (k = 0; k < 2; k++) {
        if (n[k, b] == 0) continue
        share = right[k, b] / n[k, b]
        bw = w / 10 * 0.38
        x = x0 + b / 10 * w + w / 10 * 0.1 + k * bw * 1.05
        bh = share * h; if (bh < 1) bh = 1
        box(x, bottom - bh, bw, bh, colour[k])
        text(x + 2, bottom - bh - 16, n[k, b], 12)
      }
    }
    text(x0, 16, "ringbeat-tempo: confidence against correctness (Acc1, within 4 %)", 18)
    text(x0 + w / 2 - 40, bottom + 34, "confidence", 15)
    box(x0 + 10, 46, 14, 14, colour[0])
    text(x0 + 30, 45, sprintf("generated: above 0.8 %d files, %.1f %% right", hi[0], hi[0] ? 100 * hiRight[0] / hi[0] : 0), 14)
    box(x0 + 10, 68, 14, 14, colour[1])
    text(x0 + 30, 67, sprintf("recorded: above 0.8 %d files, %.1f %% right", hi[1], hi[1] ? 100 * hiRight[1] / hi[1] : 0), 14)
    text(x0 - 80, bottom + 60, "bars: share right per tenth of confidence, count above; grey: 0.8", 13)
  }' "$input")
ffmpeg -nostdin -v error -y -f lavfi -i "$filter" -frames:v 1 "$out"
echo "wrote $out"
