# Reads the JSON report of korvex-bench and prints the time of each CASE/korvex over that of its CASE/peer.
BEGIN { FS = "[\":, ]+"; in_ms["ns"] = 1e-6; in_ms["us"] = 1e-3; in_ms["ms"] = 1; in_ms["s"] = 1e3 }

$2 == "name" { full_name = $3 }
$2 == "real_time" { real_time = $3 }
$2 == "time_unit" && match(full_name, /\/(korvex|peer)/) {
  name = substr(full_name, 1, RSTART - 1)
  side = substr(full_name, RSTART + 1, RLENGTH - 1)
  time[name, side] = real_time * in_ms[$3]
  if (side == "peer") cases[++count] = name
}

END {
  printf "\n%-28s %14s %14s %8s\n", "case", "korvex (ms)", "peer (ms)", "ratio"
  for (i = 1; i <= count; i++) {
    ours = time[cases[i], "korvex"]
    peer = time[cases[i], "peer"]
    printf "%-28s %14.6g %14.6g %8.2f\n", cases[i], ours, peer, ours / peer
  }
}
