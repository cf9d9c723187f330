#!/usr/bin/env bash
# Times making a searchable PDF of a 10-page document: our recognition of a saved document
# (the background queue's RecogniseDocument: every page recognised, the text layer written into
# the PDF, the text stored) against ocrmypdf on the same document's PDF, side by side with
# hyperfine, with the same number of threads; then compares the files' sizes.
#
#   bench/searchable_pdf_bench.sh [THREADS...]     (default: 8 1)
#
# Environment: BUILD_DIR (default build; configured with -DQUARVEL_BUILD_BENCH=ON so that
# bench/ocr_eval exists), WORK (a folder to keep the inputs and outputs in; default a temporary
# one, removed at the end), RUNS (timed runs per command, default 3), PAGES (default 10),
# OCRMYPDF_EXTRA (more options for ocrmypdf, e.g. "--rotate-pages").
#
# The inputs: PAGES made-up tier-3 pages of text (ocr_eval pages), scanned into a library of
# their own as one document with `quarvel-cli scan --mode multi` (the default filter, saved as
# the save screen saves). Its PDF, as saved, without text, is ocrmypdf's input.
#
# ocrmypdf is run so that it does the same work as ours and no more:
#   -l eng --jobs N          the same language and threads
#   --output-type pdf        no PDF/A conversion (ours writes a plain PDF)
#   --optimize 0             no re-encoding or optimising of the page images (ours keeps the JPEGs)
#   --fast-web-view 100000   never linearise (ours does not)
#   --pdf-renderer hocr      the faster of ocrmypdf's two text-layer renderers on these pages
#                            (ocrmypdf 14.0: hocr 8.3 s, sandwich 9.2 s for 10 pages on 8 jobs)
# Both read the same 300 DPI page JPEGs, neither cleans or turns the page images.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=${BUILD_DIR:-build}
case $BUILD_DIR in /*) ;; *) BUILD_DIR=$PWD/$BUILD_DIR ;; esac
CLI=$BUILD_DIR/src/cli/quarvel-cli
EVAL=$BUILD_DIR/bench/ocr_eval
RUNS=${RUNS:-3}
PAGES=${PAGES:-10}
THREADS=("$@")
[ ${#THREADS[@]} -eq 0 ] && THREADS=(8 1)
OCRMYPDF_OPTS=(-l eng --output-type pdf --optimize 0 --fast-web-view 100000 --pdf-renderer hocr -q)
# shellcheck disable=SC2206
[ -n "${OCRMYPDF_EXTRA:-}" ] && OCRMYPDF_OPTS+=($OCRMYPDF_EXTRA)

for tool in hyperfine ocrmypdf tesseract qpdf pdftotext pdfimages jq; do
  command -v "$tool" >/dev/null || { echo "searchable_pdf_bench: $tool is not installed" >&2; exit 2; }
done
for bin in "$CLI" "$EVAL"; do
  [ -x "$bin" ] || { echo "searchable_pdf_bench: $bin is missing (build with -DQUARVEL_BUILD_BENCH=ON)" >&2; exit 2; }
done

if [ -n "${WORK:-}" ]; then
  mkdir -p "$WORK"
  WORK=$(cd "$WORK" && pwd)
else
  WORK=$(mktemp -d)
  trap 'rm -rf "$WORK"' EXIT
fi

echo "== inputs in $WORK"
rm -rf "$WORK/pages" "$WORK/lib0" "$WORK/lib"
"$EVAL" pages --out "$WORK/pages" --count "$PAGES" --first 100
"$CLI" --private-dir "$WORK/lib0/private" --documents-dir "$WORK/lib0/documents" --json \
  scan --mode multi --name Bench "$WORK"/pages/page*.jpg >"$WORK/scan.json"
ID=$(jq -r '.documents[0].id' "$WORK/scan.json")
PLAIN=$WORK/plain.pdf
cp "$(jq -r '.documents[0].pdf' "$WORK/scan.json")" "$PLAIN"
echo "document $ID: $(jq -r '.documents[0].pdf_pages' "$WORK/scan.json") pages, $(stat -c %s "$PLAIN") bytes"

OURS_PDF=$WORK/lib/documents/ScannerPDF/$ID.pdf
OCRMYPDF_PDF=$WORK/ocrmypdf.pdf
RESTORE="rm -rf '$WORK/lib' && cp -a '$WORK/lib0' '$WORK/lib'"

declare -A MEAN
for n in "${THREADS[@]}"; do
  ours="'$EVAL' document --private-dir '$WORK/lib/private' --documents-dir '$WORK/lib/documents' --threads $n $ID"
  theirs="ocrmypdf --jobs $n ${OCRMYPDF_OPTS[*]} '$PLAIN' '$OCRMYPDF_PDF'"
  echo
  echo "== $n threads"
  echo "ours:     $ours"
  echo "ocrmypdf: $theirs"
  hyperfine --style basic --warmup 1 --runs "$RUNS" --export-json "$WORK/hyperfine-$n.json" \
    --prepare "$RESTORE" -n "ours, $n threads" "$ours" \
    --prepare "rm -f '$OCRMYPDF_PDF'" -n "ocrmypdf --jobs $n" "$theirs"
  MEAN[ours$n]=$(jq '.results[0].mean' "$WORK/hyperfine-$n.json")
  MEAN[theirs$n]=$(jq '.results[1].mean' "$WORK/hyperfine-$n.json")
done

echo
echo "== results"
for n in "${THREADS[@]}"; do
  awk -v n="$n" -v a="${MEAN[ours$n]}" -v b="${MEAN[theirs$n]}" \
    'BEGIN { printf "%2d threads: ours %.2f s, ocrmypdf %.2f s: ocrmypdf / ours = %.2f\n", n, a, b, b / a }'
done
plain=$(stat -c %s "$PLAIN")
for which in ours ocrmypdf; do
  f=$OURS_PDF
  [ "$which" = ocrmypdf ] && f=$OCRMYPDF_PDF
  size=$(stat -c %s "$f")
  words=$(pdftotext "$f" - | wc -w)
  jpegs=$(pdfimages -list "$f" | awk 'NR > 2 && $9 == "jpeg"' | wc -l)
  check=$(qpdf --check "$f" >/dev/null 2>&1 && echo "qpdf --check ok" || echo "qpdf --check FAILED")
  awk -v name="$which" -v s="$size" -v p="$plain" -v w="$words" -v j="$jpegs" -v c="$check" \
    'BEGIN { printf "%-12s %9d bytes (%+.2f %% against the PDF without text), %d words, %d JPEG images, %s\n",
             name, s, 100 * (s - p) / p, w, j, c }'
done
printf '%-12s %9d bytes\n' "without text" "$plain"
# The page images must come through untouched: the JPEG streams, byte for byte.
for which in plain ours ocrmypdf; do
  f=$PLAIN
  [ "$which" = ours ] && f=$OURS_PDF
  [ "$which" = ocrmypdf ] && f=$OCRMYPDF_PDF
  rm -rf "$WORK/images-$which" && mkdir "$WORK/images-$which"
  pdfimages -j "$f" "$WORK/images-$which/p"
done
for which in ours ocrmypdf; do
  if diff -rq "$WORK/images-plain" "$WORK/images-$which" >/dev/null; then
    echo "$which: the page images are byte-identical to those of the PDF without text"
  else
    echo "$which: the page images DIFFER from those of the PDF without text"
  fi
done
echo "true words on the pages: $(cat "$WORK"/pages/page*.txt | wc -w)"
