#!/usr/bin/env python3
# A read-only FUSE file system with one file, disk.img, the bytes of IMAGE; every read that touches a sector
# listed in BADLIST (512-byte sector numbers, one a line) fails with EIO, as a bad sector of a real drive does.
# Reads go straight through (direct_io), so the program's own reads reach it as they are made, unless CACHED is
# set: then the mount is an ordinary one, and the kernel's page cache answers what it read before (as for any
# drive-image file), even once the server is gone. Further faults, each set in the environment:
#   SLOW=SECONDS       each read waits that long first, so that a test can end the server while a job is running;
#   WEAK=FILE          sectors (one a line) that give their data once and fail with EIO from then on, as a disk
#                      going bad while it is read;
#   OUTAGE=SECTOR:SECONDS  from the first read that touches SECTOR on, every read fails with EIO for that long,
#                      once (a USB bridge or card reader resetting after a hard error).
#   faulty_fuse.py IMAGE MOUNTPOINT BADLIST
import bisect, errno, os, stat, sys, threading, time
from fusepy import FUSE, FuseOSError, Operations


def sectors_in(path):
    return set(int(x) for x in open(path).read().split()) if path else set()


class FaultyImage(Operations):
    def __init__(self, image, bad, weak, slow, outage):
        self.fd = os.open(image, os.O_RDONLY)
        self.size = os.fstat(self.fd).st_size
        self.bad = sorted(bad)
        self.weak = weak
        self.slow = slow
        self.outage_sector, self.outage_seconds = outage
        self.outage_until = None
        self.lock = threading.Lock()

    def getattr(self, path, fh=None):
        if path == "/":
            return dict(st_mode=stat.S_IFDIR | 0o755, st_nlink=2)
        if path == "/disk.img":
            return dict(st_mode=stat.S_IFREG | 0o444, st_nlink=1, st_size=self.size)
        raise FuseOSError(errno.ENOENT)

    def readdir(self, path, fh):
        return [".", "..", "disk.img"]

    def open(self, path, flags):
        if path != "/disk.img":
            raise FuseOSError(errno.ENOENT)
        return 0

    def read(self, path, size, offset, fh):
        if self.slow:
            time.sleep(self.slow)
        if size <= 0:
            return b""
        first, last = offset // 512, (offset + size - 1) // 512
        with self.lock:
            now = time.monotonic()
            if self.outage_until is None and self.outage_sector is not None and first <= self.outage_sector <= last:
                self.outage_until = now + self.outage_seconds
            if self.outage_until is not None and now < self.outage_until:
                raise FuseOSError(errno.EIO)
            i = bisect.bisect_left(self.bad, first)
            if i < len(self.bad) and self.bad[i] <= last:
                raise FuseOSError(errno.EIO)
            data = os.pread(self.fd, size, offset)
            # A weak sector gave its data: from now on it is bad.
            gave = [s for s in self.weak if first <= s <= last]
            for s in gave:
                self.weak.discard(s)
                bisect.insort(self.bad, s)
            return data


def main():
    image, mountpoint, badlist = sys.argv[1:4]
    bad = sectors_in(badlist)
    weak = sectors_in(os.environ.get("WEAK"))
    slow = float(os.environ.get("SLOW") or 0)
    outage = (None, 0.0)
    if os.environ.get("OUTAGE"):
        sector, seconds = os.environ["OUTAGE"].split(":")
        outage = (int(sector), float(seconds))
    direct = not os.environ.get("CACHED")
    FUSE(FaultyImage(image, bad, weak, slow, outage), mountpoint, foreground=True, ro=True, direct_io=direct)


if __name__ == "__main__":
    main()
