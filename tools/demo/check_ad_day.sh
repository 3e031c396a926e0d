#!/usr/bin/env bash
# The seeded 24-hour day, once through each ad network, on fresh data folders:
# ads still show in the day's last hour, and the interstitials per hour in the
# foreground of the two days are within 20% of each other.
# Usage: tools/demo/check_ad_day.sh DEMO_BINARY [SEED]
set -euo pipefail
demo="${1:?usage: check_ad_day.sh DEMO_BINARY [SEED]}"
seed="${2:-7}"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
declare -A rate
for source in AdMob VideoNetAds; do
  "$demo" --data "$dir/$source" --hours 24 --seed "$seed" --ads-source "$source" >"$dir/$source.txt" \
    || { echo "check_ad_day: the $source day failed (its output: $dir/$source.txt)"; tail -20 "$dir/$source.txt"; exit 1; }
  line="$(grep '^day-check:' "$dir/$source.txt")" || { echo "check_ad_day: no day-check line for $source"; exit 1; }
  echo "$source: ${line#day-check: }"
  read -r per last day < <(sed -E 's/.*interstitials_per_foreground_hour=([0-9.]+) last_ad_hour=([-0-9.]+) day_hours=([0-9.]+).*/\1 \2 \3/' <<<"$line")
  awk -v last="$last" -v day="$day" 'BEGIN { exit !(last >= day - 1) }' \
    || { echo "check_ad_day: $source showed its last ad at $last h of a $day h day"; exit 1; }
  rate[$source]="$per"
done
awk -v a="${rate[AdMob]}" -v b="${rate[VideoNetAds]}" \
  'BEGIN { d = a - b; if (d < 0) d = -d; exit !(b > 0 && d <= 0.2 * b) }' \
  || { echo "check_ad_day: interstitials per foreground hour differ by more than 20% (AdMob ${rate[AdMob]}, VideoNetAds ${rate[VideoNetAds]})"; exit 1; }
echo "check_ad_day: ads until the end of the day, interstitials per foreground hour within 20%"
