# Sourced by the scripts that fetch Debian packages with a private apt
# configuration (tools/kicad-corpus/fetch.sh, tools/stroke-font/generate.sh):
# the machine's own Debian mirror, and apt options that keep the sources,
# package lists and downloads inside one folder, so the machine's apt
# sources are never changed. The caller defines log().

# Prints the machine's Debian mirror: the first non-security URIs entry of
# debian.sources, or the first "deb" line of sources.list.
debian_mirror() {
  local uri=""
  if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
    uri=$(awk '/^URIs:/ { for (i = 2; i <= NF; i++) if ($i !~ /security/) { print $i; exit } }' \
      /etc/apt/sources.list.d/debian.sources)
  fi
  if [[ -z $uri && -f /etc/apt/sources.list ]]; then
    uri=$(awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { if ($i !~ /security/) { print $i; exit } else break } }' \
      /etc/apt/sources.list)
  fi
  [[ -n $uri ]] || { log "no Debian mirror found in the machine's apt sources"; return 1; }
  printf '%s\n' "$uri"
}

# private_apt DIR: makes the folders of a private configuration in DIR (the
# caller writes its entries into DIR/sources.list.d) and sets APT_OPTS.
private_apt() {
  local dir=$1
  mkdir -p "$dir/sources.list.d" "$dir/lists/partial" "$dir/cache/archives/partial"
  : >"$dir/sources.list"
  APT_OPTS=(
    -o "Dir::Etc::SourceList=$dir/sources.list"
    -o "Dir::Etc::SourceParts=$dir/sources.list.d"
    -o "Dir::State::Lists=$dir/lists"
    -o "Dir::Cache=$dir/cache"
    -o "Debug::NoLocking=1"
    -o "APT::Sandbox::User=$([[ $(id -u) -eq 0 ]] && echo root || id -un)"
  )
}
