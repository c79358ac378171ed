# Debian packages Parklane needs, and a function that installs the missing ones.
# Sourced by ./run, ./test and ./fuzz.

PARKLANE_PACKAGES=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-serialport-dev libgl-dev libqt6opengl6-dev
    libjpeg62-turbo-dev
    libsqlite3-dev libssl-dev qt6-charts-dev poppler-utils
    libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
    fonts-wqy-zenhei
    xvfb xauth
    socat ser2net
    libavformat-dev libavcodec-dev libswscale-dev libavutil-dev ffmpeg
    python3-gi gir1.2-gstreamer-1.0 gir1.2-gst-rtsp-server-1.0
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly
    tshark
    libqt6svg6 qt6-qpa-plugins
    dpkg-dev appstream desktop-file-utils man-db x11-utils
    clang libclang-rt-14-dev clang-format
    qtkeychain-qt6-dev
    libtomlplusplus-dev rapidjson-dev
    mosquitto libmosquitto-dev
    qt6-translations-l10n qt6-l10n-tools qt6-tools-dev
)

# Installs every listed package that is not installed yet; runs apt-get update once, and only
# when something has to be installed.
parklane_ensure_packages() {
    local missing=() pkg
    for pkg in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -q
    "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}" </dev/null
}
