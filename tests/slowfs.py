#!/usr/bin/python3
# A FUSE file system that mirrors a folder and can be told to answer
# slowly, as a network share that does not answer does. Each delay is the
# number of seconds in a file of the control folder, read at every call:
#   CONTROL/statfs    free-space queries
#   CONTROL/readdir   directory listings
#   CONTROL/getattr   attribute look-ups
# A missing or empty file means no delay. A sleeping call looks at its file
# again every 50 ms, so lowering the delay (to 0, say) ends the calls that
# sleep already. Every call counts itself in CONTROL/count.<operation>, a
# call that sleeps also in CONTROL/slept.<operation>, and each adds a line
# to CONTROL/calls.log: its number, operation, process id, program and
# whether it slept.
#
# Calls made by Wine's server are not delayed. The server is one thread
# that serves every Wine process; it asks statfs (and getattr) once when a
# program first opens something on the mount, and while that call sleeps
# the whole Wine session stands still, whatever the program does. A share
# that does not answer keeps only the program's own call waiting, and that
# is what the tests need to reproduce.
#
# usage: slowfs.py BACKING MOUNTPOINT CONTROL   (runs in the foreground)
import errno
import os
import sys
import threading
import time

try:
    from fusepy import FUSE, FuseOSError, Operations, fuse_get_context
except ImportError:
    from fuse import FUSE, FuseOSError, Operations, fuse_get_context

POLL = 0.05


class SlowFS(Operations):
    def __init__(self, backing, control):
        self.backing = backing
        self.control = control
        self.mutex = threading.Lock()
        self.counts = {}

    def _path(self, path):
        return os.path.join(self.backing, path.lstrip("/"))

    def _delay(self, op):
        try:
            with open(os.path.join(self.control, op)) as f:
                text = f.read().strip()
            return float(text) if text else 0.0
        except (OSError, ValueError):
            return 0.0

    def _count(self, name, n):
        try:
            tmp = os.path.join(self.control, ".%s.%d" % (name, threading.get_ident()))
            with open(tmp, "w") as f:
                f.write("%d\n" % n)
            os.replace(tmp, os.path.join(self.control, name))
        except OSError:
            pass

    def _enter(self, op):
        server = self._from_wine_server()
        sleeps = not server and self._delay(op) > 0
        with self.mutex:
            n = self.counts.get(op, 0) + 1
            self.counts[op] = n
            slept = self.counts.get("slept " + op, 0) + sleeps
            self.counts["slept " + op] = slept
            try:
                with open(os.path.join(self.control, "calls.log"), "a") as log:
                    log.write("%d %s %d %s%s\n" % (n, op, self._caller(), self._program(),
                                                    " slept" if sleeps else ""))
            except OSError:
                pass
        self._count("count." + op, n)
        if sleeps:
            self._count("slept." + op, slept)
        if server:
            return
        start = time.monotonic()
        while time.monotonic() - start < self._delay(op):
            time.sleep(POLL)

    def _caller(self):
        return fuse_get_context()[2]

    def _program(self):
        try:
            with open("/proc/%d/cmdline" % self._caller(), "rb") as f:
                words = f.read().split(b"\0")
            # A Wine process shows its Windows program's path.
            name = next((w for w in words if w.lower().endswith(b".exe")), words[0])
            return os.path.basename(name.decode(errors="replace").replace("\\", "/"))
        except (OSError, IndexError):
            return "?"

    def _from_wine_server(self):
        try:
            pid = self._caller()
            return os.path.basename(os.readlink("/proc/%d/exe" % pid)).startswith("wineserver")
        except OSError:
            return False

    def _call(self, fn, *args):
        try:
            return fn(*args)
        except OSError as e:
            raise FuseOSError(e.errno or errno.EIO)

    def getattr(self, path, fh=None):
        self._enter("getattr")
        st = self._call(os.lstat, self._path(path))
        keys = ("st_mode", "st_nlink", "st_uid", "st_gid", "st_size", "st_atime", "st_mtime", "st_ctime", "st_ino")
        return {k: getattr(st, k) for k in keys}

    def readdir(self, path, fh):
        self._enter("readdir")
        return [".", ".."] + self._call(os.listdir, self._path(path))

    def statfs(self, path):
        self._enter("statfs")
        st = self._call(os.statvfs, self._path(path))
        keys = ("f_bavail", "f_bfree", "f_blocks", "f_bsize", "f_favail", "f_ffree", "f_files", "f_flag",
                "f_frsize", "f_namemax")
        return {k: getattr(st, k) for k in keys}

    def access(self, path, mode):
        if not os.access(self._path(path), mode):
            raise FuseOSError(errno.EACCES)

    def readlink(self, path):
        return self._call(os.readlink, self._path(path))

    def mkdir(self, path, mode):
        return self._call(os.mkdir, self._path(path), mode)

    def rmdir(self, path):
        return self._call(os.rmdir, self._path(path))

    def unlink(self, path):
        return self._call(os.unlink, self._path(path))

    def rename(self, old, new):
        return self._call(os.rename, self._path(old), self._path(new))

    def chmod(self, path, mode):
        return self._call(os.chmod, self._path(path), mode)

    def chown(self, path, uid, gid):
        return self._call(os.chown, self._path(path), uid, gid)

    def truncate(self, path, length, fh=None):
        return self._call(os.truncate, self._path(path), length)

    def utimens(self, path, times=None):
        return self._call(os.utime, self._path(path), times)

    def open(self, path, flags):
        return self._call(os.open, self._path(path), flags)

    def create(self, path, mode, fi=None):
        return self._call(os.open, self._path(path), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode)

    def read(self, path, size, offset, fh):
        return self._call(os.pread, fh, size, offset)

    def write(self, path, data, offset, fh):
        return self._call(os.pwrite, fh, data, offset)

    def flush(self, path, fh):
        return 0

    def fsync(self, path, datasync, fh):
        return self._call(os.fsync, fh)

    def release(self, path, fh):
        return self._call(os.close, fh)


def main():
    if len(sys.argv) != 4:
        sys.stderr.write("usage: slowfs.py BACKING MOUNTPOINT CONTROL\n")
        return 2
    backing, mountpoint, control = sys.argv[1:]
    os.makedirs(control, exist_ok=True)
    FUSE(SlowFS(os.path.abspath(backing), os.path.abspath(control)), mountpoint, foreground=True,
         nothreads=False, allow_other=True, default_permissions=False, attr_timeout=0, entry_timeout=0)
    return 0


if __name__ == "__main__":
    sys.exit(main())
