# The sample machine (samples/frameworks.reg and the runtime folders its .NET records name), as
# scripts/run and scripts/cli put it into Verdalyn's own Wine prefix and the e2e suite that
# holds the window and the companion to it checks it. Sourced after common.sh, not run.
# shellcheck shell=bash

VERDALYN_SAMPLE=$VERDALYN_ROOT/samples/frameworks.reg

# The files below the prefix's drive_c that make the sample's runtimes installed: what the .NET
# host loads from each version's folder, where the sample's InstallLocation values point.
VERDALYN_SAMPLE_FILES=(
  "Program Files/dotnet/shared/Microsoft.NETCore.App/6.0.36/Microsoft.NETCore.App.deps.json"
  "Program Files (x86)/dotnet/shared/Microsoft.NETCore.App/6.0.36/Microsoft.NETCore.App.deps.json"
)

# seed_sample: the sample into the prefix in WINEPREFIX, its registry entries replaced and its
# dotnet folders made anew, so that what an earlier sample left there goes.
seed_sample() {
  "$WINE64" regedit /S "$VERDALYN_SAMPLE"
  local file
  rm -rf "$WINEPREFIX/drive_c/Program Files/dotnet" "$WINEPREFIX/drive_c/Program Files (x86)/dotnet"
  for file in "${VERDALYN_SAMPLE_FILES[@]}"; do
    mkdir -p "$(dirname "$WINEPREFIX/drive_c/$file")"
    : >"$WINEPREFIX/drive_c/$file"
  done
}
