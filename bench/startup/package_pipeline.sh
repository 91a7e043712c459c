#!/bin/sh
# The logo package made with the tools a user would pick instead of quillonctl, as whole
# processes: the pictures copied into a logo tree, mkfs.cramfs, mkimage for the U-Boot header,
# zip for the archive. Same inputs and outputs as `quillonctl logo-package`.
# Usage: package_pipeline.sh PICTURE_DIR WORK_DIR
set -eu
demo=$1
p=$2
rm -rf "$p" && mkdir -p "$p/Logo/Colse" "$p/Logo/VideoLoss" "$p/Logo/VideoBlank" "$p/Image"
cp "$demo/boot.jpg" "$p/Logo/h264dvr.jpg"
cp "$demo/shutdown.jpg" "$p/Logo/Colse/close.jpg"
cp "$demo/videoLoss.gif" "$p/Logo/VideoLoss/videoLoss.gif"
cp "$demo/blind.gif" "$p/Logo/VideoBlank/blind.gif"
printf '{}\n' >"$p/Image/InstallDesc"
mkfs.cramfs "$p/Logo" "$p/logo-x.cramfs" >/dev/null
mkimage -A arm -O linux -T kernel -C gzip -a 0x349E0000 -e 0x34A00000 -n Linux \
  -d "$p/logo-x.cramfs" "$p/Image/logo-x.cramfs.img" >/dev/null
zip -q -j "$p/pkg.bin" "$p/Image/InstallDesc" "$p/Image/logo-x.cramfs.img"
