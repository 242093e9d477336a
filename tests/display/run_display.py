#!/usr/bin/python3
"""Runs one command on a display of its own and ends everything it started.

    run_display.py [--xvfb-arg=ARG]... -- COMMAND [ARG]...

The command runs with DISPLAY set to a new Xvfb server on a free display
number and inside a private D-Bus session (dbus-run-session), whose bus
starts the accessibility bus on demand when a GTK program or an
accessibility client asks for it. This runner is a child subreaper, so every
process started on the way (the session bus, the accessibility bus launcher,
its bus and registry, and anything the command left behind) ends up as its
child; all of them are ended once the command returns, and Xvfb last.

The exit status is the command's (128 + N when a signal N ended it), or 1
when the display could not be started.
"""

import ctypes
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PR_SET_CHILD_SUBREAPER = 36
START_TIMEOUT = 30.0
END_TIMEOUT = 5.0
SCREEN = "1280x1024x24"
HERE = os.path.dirname(os.path.abspath(__file__))


def log(message):
    print(f"run_display: {message}", file=sys.stderr, flush=True)


def become_subreaper():
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        raise OSError(ctypes.get_errno(), "prctl(PR_SET_CHILD_SUBREAPER)")


def parse_arguments(argv):
    xvfb_args = []
    if "--" not in argv:
        sys.exit(__doc__)
    split = argv.index("--")
    for option in argv[:split]:
        if not option.startswith("--xvfb-arg="):
            sys.exit(f"unknown option {option}\n{__doc__}")
        xvfb_args.append(option[len("--xvfb-arg="):])
    command = argv[split + 1:]
    if not command:
        sys.exit(__doc__)
    return xvfb_args, command


def start_xvfb(extra_args, log_file):
    """Starts Xvfb and returns (process, display). Xvfb picks the first free
    display number itself and writes it on the pipe once it accepts
    connections."""
    read_end, write_end = os.pipe()
    command = ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN,
               "-nolisten", "tcp", "-noreset"] + extra_args
    xvfb = subprocess.Popen(command, pass_fds=(write_end,), stdin=subprocess.DEVNULL,
                            stdout=log_file, stderr=log_file)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + START_TIMEOUT
    while not number.endswith(b"\n"):
        remaining = deadline - time.monotonic()
        ready, _, _ = select.select([read_end], [], [], max(remaining, 0))
        if not ready:
            break
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    if not number.endswith(b"\n"):
        xvfb.kill()
        xvfb.wait()
        return None, None
    return xvfb, ":" + number.decode().strip()


def command_environment(display, runtime_dir):
    env = dict(os.environ)
    # GTK programs must reach the accessibility bus, and only this session's.
    for name in ("NO_AT_BRIDGE", "AT_SPI_BUS_ADDRESS", "DBUS_SESSION_BUS_ADDRESS",
                 "WAYLAND_DISPLAY", "XAUTHORITY"):
        env.pop(name, None)
    env["DISPLAY"] = display
    env["GDK_BACKEND"] = "x11"
    env["XDG_RUNTIME_DIR"] = runtime_dir
    # No settings daemon: settings stay in memory and nothing starts dconf.
    env["GSETTINGS_BACKEND"] = "memory"
    env["QEL_DISPLAY_HARNESS"] = display
    paths = [HERE] + [p for p in env.get("PYTHONPATH", "").split(os.pathsep) if p]
    env["PYTHONPATH"] = os.pathsep.join(paths)
    return env


def descendants():
    """Pids of the processes below this one (orphans are reparented here)."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(entry))
    found, pending = [], [os.getpid()]
    while pending:
        for child in children.get(pending.pop(), []):
            found.append(child)
            pending.append(child)
    return found


def reap_all():
    while True:
        try:
            pid, _ = os.waitpid(-1, os.WNOHANG)
        except ChildProcessError:
            return
        if pid == 0:
            return


def end_processes(pids):
    """SIGTERM, then SIGKILL for what is still there at the deadline."""
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for pid in pids:
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + END_TIMEOUT
        while True:
            reap_all()
            pids = [pid for pid in pids if os.path.exists(f"/proc/{pid}")
                    and not is_zombie(pid)]
            if not pids or time.monotonic() >= deadline:
                break
            time.sleep(0.02)
        if not pids:
            return


def is_zombie(pid):
    try:
        with open(f"/proc/{pid}/stat") as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def main():
    xvfb_args, command = parse_arguments(sys.argv[1:])
    become_subreaper()
    work = tempfile.mkdtemp(prefix="qel-display-")
    os.chmod(work, 0o700)
    xvfb_log_path = os.path.join(work, "xvfb.log")
    status = 1
    with open(xvfb_log_path, "w") as xvfb_log:
        xvfb, display = start_xvfb(xvfb_args, xvfb_log)
    if xvfb is None:
        with open(xvfb_log_path) as xvfb_log:
            log("Xvfb did not start:\n" + xvfb_log.read())
        shutil.rmtree(work, ignore_errors=True)
        return status

    # The command is ended with the rest if this runner is told to stop.
    stop = {"signal": None}

    def on_signal(number, _frame):
        stop["signal"] = number
        raise KeyboardInterrupt

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)
    try:
        child = subprocess.Popen(["dbus-run-session", "--"] + command,
                                 env=command_environment(display, work))
        returncode = child.wait()
        status = returncode if returncode >= 0 else 128 - returncode
    except KeyboardInterrupt:
        status = 128 + (stop["signal"] or signal.SIGINT)
    finally:
        end_processes([pid for pid in descendants() if pid != xvfb.pid])
        end_processes([xvfb.pid])
        reap_all()
        shutil.rmtree(work, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
