#!/usr/bin/env python3
# A FUSE file system that passes everything through to the folder BACKING and misbehaves as the rules in the
# JSON file RULES say, read again whenever that file changes: the drive a setup writes its program folder to,
# as a small drive, a drive that fills up during the run, a file that cannot be put back, or a run that hangs
# where the test wants to cut it off. A rule that makes a call wait creates RULES.waiting (holding the call's
# path) while it waits, and lets the call go on once the rule is gone.
#   installer_drive_fuse.py BACKING MOUNTPOINT RULES
# Rules (each may be left out; paths are below the mount point, with "/", compared without regard to case):
#   "capacity": N            the drive holds N bytes: the free space is what the files leave of it, and a write
#                            beyond it fails with ENOSPC
#   "free": N                the free space the drive reports, whatever is written (a drive another program
#                            fills meanwhile)
#   "write_budget": N        writes fail with ENOSPC once N bytes more have been written (counted from the rule)
#   "fail_write": [P...]     every write to these files fails with ENOSPC
#   "fail_rename": [[S, D]]  a rename of a path that holds S onto the path D fails with EACCES
#   "wait_write": [P, N]     a write to P at offset N or beyond waits (a rename would wait with its folders
#                            locked, so that nothing else could even look into them)
import errno, json, os, stat, sys, threading, time
from fusepy import FUSE, FuseOSError, Operations


class SetupDrive(Operations):
    def __init__(self, backing, rules_path):
        self.root = os.path.realpath(backing)
        self.rules_path = rules_path
        self.rules, self.rules_stamp = {}, None
        self.written = 0
        self.mutex = threading.Lock()

    # --- the rules ---
    def current(self):
        with self.mutex:
            try:
                stamp = os.stat(self.rules_path).st_mtime_ns
            except FileNotFoundError:
                stamp = None
            if stamp != self.rules_stamp:
                try:
                    rules = json.load(open(self.rules_path)) if stamp is not None else {}
                except ValueError:
                    return self.rules  # caught while the test writes it: the last rules hold
                if rules.get("write_budget") != self.rules.get("write_budget"):
                    self.written = 0
                self.rules, self.rules_stamp = rules, stamp
            return self.rules

    @staticmethod
    def same(path, rule_path):
        return path.strip("/").lower() == rule_path.strip("/").lower()

    def wait_while(self, key, matches, path):
        waiting = self.rules_path + ".waiting"
        while True:
            rule = self.current().get(key)
            if rule is None or not matches(rule):
                break
            if not os.path.exists(waiting):
                with open(waiting + ".new", "w") as f:
                    f.write(path)
                os.replace(waiting + ".new", waiting)
            time.sleep(0.05)
        if os.path.exists(waiting):
            os.remove(waiting)

    def used(self):
        total = 0
        for base, dirs, files in os.walk(self.root):
            for name in files:
                total += os.lstat(os.path.join(base, name)).st_blocks * 512
        return total

    def full(self, path):
        return os.path.join(self.root, path.lstrip("/"))

    # --- the file system ---
    def getattr(self, path, fh=None):
        st = os.lstat(self.full(path))
        return dict((key, getattr(st, key)) for key in (
            "st_atime", "st_ctime", "st_gid", "st_mode", "st_mtime", "st_nlink", "st_size", "st_uid", "st_blocks"))

    def readdir(self, path, fh):
        return [".", ".."] + os.listdir(self.full(path))

    def statfs(self, path):
        sv = os.statvfs(self.full(path))
        out = dict((key, getattr(sv, key)) for key in (
            "f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail", "f_ffree", "f_files", "f_flag", "f_frsize",
            "f_namemax"))
        rules = self.current()
        size = sv.f_frsize
        if "capacity" in rules:
            free = max(0, rules["capacity"] - self.used())
            out.update(f_blocks=rules["capacity"] // size, f_bfree=free // size, f_bavail=free // size)
        if "free" in rules:
            out.update(f_bfree=rules["free"] // size, f_bavail=rules["free"] // size,
                       f_blocks=max(out["f_blocks"], rules["free"] // size))
        return out

    def access(self, path, mode):
        if not os.access(self.full(path), mode):
            raise FuseOSError(errno.EACCES)

    def chmod(self, path, mode):
        os.chmod(self.full(path), mode)

    def chown(self, path, uid, gid):
        os.chown(self.full(path), uid, gid)

    def utimens(self, path, times=None):
        os.utime(self.full(path), times)

    def mkdir(self, path, mode):
        os.mkdir(self.full(path), mode)

    def rmdir(self, path):
        os.rmdir(self.full(path))

    def unlink(self, path):
        os.unlink(self.full(path))

    def rename(self, old, new):
        for source, target in self.current().get("fail_rename", []):
            if source.lower() in old.lower() and self.same(new, target):
                raise FuseOSError(errno.EACCES)
        os.rename(self.full(old), self.full(new))

    def open(self, path, flags):
        return os.open(self.full(path), flags)

    def create(self, path, mode, fi=None):
        return os.open(self.full(path), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode)

    def read(self, path, length, offset, fh):
        return os.pread(fh, length, offset)

    def write(self, path, data, offset, fh):
        self.wait_while("wait_write", lambda r: self.same(path, r[0]) and offset + len(data) > r[1], path)
        rules = self.current()
        if any(self.same(path, p) for p in rules.get("fail_write", [])):
            raise FuseOSError(errno.ENOSPC)
        if "write_budget" in rules:
            with self.mutex:
                if self.written + len(data) > rules["write_budget"]:
                    raise FuseOSError(errno.ENOSPC)
                self.written += len(data)
        if "capacity" in rules:
            grows = max(0, offset + len(data) - os.fstat(fh).st_size)
            if self.used() + grows > rules["capacity"]:
                raise FuseOSError(errno.ENOSPC)
        return os.pwrite(fh, data, offset)

    def truncate(self, path, length, fh=None):
        with open(self.full(path), "r+b") as f:
            f.truncate(length)

    def flush(self, path, fh):
        return 0

    def release(self, path, fh):
        os.close(fh)
        return 0

    def fsync(self, path, datasync, fh):
        os.fsync(fh)
        return 0


if __name__ == "__main__":
    if len(sys.argv) != 4:
        raise SystemExit("usage: installer_drive_fuse.py BACKING MOUNTPOINT RULES")
    FUSE(SetupDrive(sys.argv[1], sys.argv[3]), sys.argv[2], foreground=True, nothreads=False)
