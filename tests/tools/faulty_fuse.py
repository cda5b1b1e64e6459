#!/usr/bin/env python3
# A read-only FUSE file system with one file, disk.img, the bytes of IMAGE; every read that touches a sector
# listed in BADLIST (512-byte sector numbers, one a line) fails with EIO, as a bad sector of a real drive does.
# Reads go straight through (direct_io), so the program's own reads reach it as they are made. With SLOW set
# (seconds), each read waits that long first, so that a test can end the server while a job is running.
#   faulty_fuse.py IMAGE MOUNTPOINT BADLIST
import errno, os, stat, sys, threading, time
from fusepy import FUSE, FuseOSError, Operations


class FaultyImage(Operations):
    def __init__(self, image, bad, slow):
        self.fd = os.open(image, os.O_RDONLY)
        self.size = os.fstat(self.fd).st_size
        self.bad = bad
        self.slow = slow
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
        if any(first <= s <= last for s in self.bad):
            raise FuseOSError(errno.EIO)
        with self.lock:
            return os.pread(self.fd, size, offset)


def main():
    image, mountpoint, badlist = sys.argv[1:4]
    bad = sorted(int(x) for x in open(badlist).read().split())
    slow = float(os.environ.get("SLOW") or 0)
    FUSE(FaultyImage(image, bad, slow), mountpoint, foreground=True, ro=True, direct_io=True)


if __name__ == "__main__":
    main()
