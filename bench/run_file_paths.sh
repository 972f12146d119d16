#!/bin/sh
# Runs the rarer file paths of bench/file_paths_session.py N times (default 5) with --frame-times
# on a storage root of eight saved projects (one exported) and prints, for each path, min /
# median / max of the worst frame of each time the path is met, over all runs, with the load of
# the machine before and after. Give another build's program to compare two builds.
#
#   bench/run_file_paths.sh [N] [POMELU]     (POMELU: default build/src/app/pomelu)
here=$(cd "$(dirname "$0")" && pwd)
SESSION=file_paths_session.py WITH_SETUP=1 exec "$here/run_user_session.sh" "$@"
