# Shared set-up of run.sh and test.sh: the Debian packages the build needs (and ffmpeg, whose
# ffprobe the tests check the MP4 export with), and the build itself.
# Sourced, not run.

POMELU_PACKAGES=(
  cmake g++ make pkg-config ccache
  libsdl2-dev libcairo2-dev libfreetype-dev zlib1g-dev libdeflate-dev libspng-dev libgif-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libavcodec-dev libavformat-dev libswscale-dev libavutil-dev libswresample-dev
  fonts-wqy-microhei
  ffmpeg
)

pomelu_install_packages() {
  local missing=()
  for p in "${POMELU_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" != 0 ]; then
    echo "Pomelu needs these Debian packages. Install them with:" >&2
    echo "  sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >/dev/null
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

pomelu_jobs() { nproc 2>/dev/null || echo 2; }

# pomelu_build DIR [cmake options...]
pomelu_build() {
  local dir=$1; shift
  if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
  fi
  cmake --build "$dir" -j "$(pomelu_jobs)"
}

# pomelu_build_quiet DIR target...: configures DIR when new and builds only the targets named,
# printing nothing unless the build fails (then its whole output, to stderr).
pomelu_build_quiet() {
  local dir=$1; shift
  local log
  log=$(mktemp)
  if { [ -f "$dir/CMakeCache.txt" ] || cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Release; } >"$log" 2>&1 &&
     cmake --build "$dir" -j "$(pomelu_jobs)" --target "$@" >>"$log" 2>&1; then
    rm -f "$log"
    return 0
  fi
  cat "$log" >&2
  rm -f "$log"
  echo "The build failed (output above)." >&2
  return 1
}

# pomelu_build_targets DIR "cmake options" target...
pomelu_build_targets() {
  local dir=$1 opts=$2; shift 2
  # Configured every time: a target added since the folder was configured is then known (make
  # refuses an unknown target before it would look at the CMake files again).
  # shellcheck disable=SC2086
  cmake -S . -B "$dir" $opts >/dev/null
  cmake --build "$dir" -j "$(pomelu_jobs)" --target "$@"
}
