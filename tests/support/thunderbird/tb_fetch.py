#!/usr/bin/env python3
"""A mail check by a real Thunderbird, set up as the setup guide tells a user to, for tests.

Prepares a throw-away profile with one POP3 account (server 127.0.0.1 and the given port, no encryption, normal
password, messages not left on the server unless asked, checked at start-up), then runs Thunderbird twice on a
private Xvfb:

1. The first run saves the password in the profile's password manager, as a user does by ticking the box in the
   password prompt on the first check (the account's check at start-up is off for this run, so nothing prompts).
2. The second run is an ordinary start: the account checks mail at start-up with the saved password, and the run
   ends once the Inbox holds the expected number of messages and the account is idle again.

Both runs are watched and ended through Thunderbird's Marionette remote protocol (JSON over TCP, the port chosen
by Thunderbird and written to the profile). Thunderbird, its helpers and Xvfb are ended on every path.
Prints one JSON object: the Inbox mbox's path, the message count Thunderbird reports, its version and a log tail;
exits 0 on success, 2 on failure, 3 when Thunderbird or Xvfb is not installed.
"""
import argparse
import ctypes
import json
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import time


class Failure(Exception):
    pass


PR_SET_PDEATHSIG = 1


def die_with_parent(sig):
    """Has the kernel send `sig` to the calling process when its parent ends."""
    try:
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, int(sig), 0, 0, 0)
    except (OSError, AttributeError):
        pass


def end_children_with_this_process():
    die_with_parent(signal.SIGKILL)


def pref_line(name, value):
    return "user_pref(%s, %s);\n" % (json.dumps(name), json.dumps(value))


def write_prefs(profile, host, port, user, leave_on_server, check_at_startup):
    prefs = {
        # The account, as the setup guide has the user enter it.
        "mail.accountmanager.accounts": "account1,account2",
        "mail.accountmanager.defaultaccount": "account1",
        "mail.accountmanager.localfoldersserver": "server2",
        "mail.account.account1.identities": "id1",
        "mail.account.account1.server": "server1",
        "mail.account.account2.server": "server2",
        "mail.identity.id1.fullName": "Postern Test",
        "mail.identity.id1.useremail": "%s@example.invalid" % user.replace(" ", "."),
        "mail.identity.id1.valid": True,
        "mail.server.server1.type": "pop3",
        "mail.server.server1.name": "Postern test account",
        "mail.server.server1.hostname": host,
        "mail.server.server1.port": port,
        "mail.server.server1.userName": user,
        "mail.server.server1.socketType": 0,  # no connection security
        "mail.server.server1.authMethod": 3,  # normal password
        "mail.server.server1.leave_on_server": leave_on_server,
        "mail.server.server1.login_at_startup": check_at_startup,
        "mail.server.server1.download_on_biff": True,  # as the account wizard sets it: the check downloads
        "mail.server.server1.check_new_mail": False,  # no periodic check while the test watches
        "mail.server.server1.directory-rel": "[ProfD]Mail/" + host,
        "mail.server.server1.storeContractID": "@mozilla.org/msgstore/berkeleystore;1",  # one mbox per folder
        "mail.server.server2.type": "none",
        "mail.server.server2.hostname": "Local Folders",
        "mail.server.server2.userName": "nobody",
        "mail.server.server2.name": "Local Folders",
        "mail.server.server2.directory-rel": "[ProfD]Mail/Local Folders",
        # A quiet start: no default-client question, start page, alerts, telemetry or update checks.
        "mail.shell.checkDefaultClient": False,
        "mailnews.start_page.enabled": False,
        "mail.biff.show_alert": False,
        "mail.biff.play_sound": False,
        "mail.rights.version": 1,
        "mail.provider.suppress_dialog_on_startup": True,
        "app.update.enabled": False,
        "app.update.auto": False,
        "datareporting.policy.dataSubmissionEnabled": False,
        "toolkit.telemetry.reportingpolicy.firstRun": False,
        "browser.shell.checkDefaultBrowser": False,
        # Marionette picks a free port and writes it to MarionetteActivePort in the profile.
        "marionette.port": 0,
    }
    with open(os.path.join(profile, "user.js"), "w") as f:
        for name, value in prefs.items():
            f.write(pref_line(name, value))


class Marionette:
    """A minimal client of the Marionette protocol: "<length>:<json>" frames; commands [0, id, name, params],
    replies [1, id, error, result]."""

    def __init__(self, port, deadline):
        self.deadline = deadline
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=max(1.0, deadline - time.time()))
        self.buffer = b""
        self.next_id = 1
        self.read_frame()  # the greeting: application type and protocol level

    def read_frame(self):
        while True:
            colon = self.buffer.find(b":")
            if colon > 0:
                length = int(self.buffer[:colon])
                if len(self.buffer) >= colon + 1 + length:
                    frame = self.buffer[colon + 1:colon + 1 + length]
                    self.buffer = self.buffer[colon + 1 + length:]
                    return json.loads(frame)
            remaining = self.deadline - time.time()
            if remaining <= 0:
                raise Failure("Marionette: no reply before the deadline")
            self.sock.settimeout(remaining)
            chunk = self.sock.recv(65536)
            if not chunk:
                raise Failure("Marionette: connection closed")
            self.buffer += chunk

    def command(self, name, params=None):
        message_id = self.next_id
        self.next_id += 1
        data = json.dumps([0, message_id, name, params or {}]).encode()
        self.sock.sendall(b"%d:%s" % (len(data), data))
        while True:
            reply = self.read_frame()
            if reply[0] == 1 and reply[1] == message_id:
                if reply[2]:
                    raise Failure("Marionette %s: %s" % (name, json.dumps(reply[2])[:2000]))
                return reply[3]

    def script(self, source, args=None):
        # The body runs as an async function, whose promise the command awaits.
        wrapped = "return (async function () {%s}).apply(null, arguments);" % source
        result = self.command("WebDriver:ExecuteScript", {"script": wrapped, "args": args or []})
        return result.get("value") if isinstance(result, dict) else result

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass


class Thunderbird:
    def __init__(self, profile, env, log_path):
        self.profile = profile
        self.env = env
        self.log = open(log_path, "ab")
        self.process = None

    def start(self):
        port_file = os.path.join(self.profile, "MarionetteActivePort")
        if os.path.exists(port_file):
            os.remove(port_file)
        self.process = subprocess.Popen(
            ["thunderbird", "--marionette", "-remote-allow-system-access", "-no-remote", "-profile", self.profile],
            env=self.env, stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT,
            start_new_session=True, preexec_fn=end_children_with_this_process)

    def marionette_port(self, deadline):
        port_file = os.path.join(self.profile, "MarionetteActivePort")
        while time.time() < deadline:
            if self.process.poll() is not None:
                raise Failure("Thunderbird ended at start with status %d" % self.process.returncode)
            try:
                with open(port_file) as f:
                    text = f.read().strip()
                if text:
                    return int(text)
            except (OSError, ValueError):
                pass
            time.sleep(0.1)
        raise Failure("Thunderbird did not open its Marionette port in time")

    def wait_end(self, timeout):
        try:
            self.process.wait(timeout=timeout)
            return True
        except subprocess.TimeoutExpired:
            return False

    def kill(self):
        """Ends Thunderbird and every process of its session (content processes, helpers)."""
        if self.process is None:
            return
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(self.process.pid, sig)
            except ProcessLookupError:
                break
            if self.wait_end(10) and not group_alive(self.process.pid):
                break
        self.process = None


def group_alive(pgid):
    try:
        os.killpg(pgid, 0)
        return True
    except ProcessLookupError:
        return False


def start_xvfb(env, deadline):
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True,
                            preexec_fn=end_children_with_this_process)
    os.close(write_end)
    display = b""
    try:
        while not display.endswith(b"\n"):
            ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.time()))
            if not ready:
                raise Failure("Xvfb did not say its display in time")
            chunk = os.read(read_end, 64)
            if not chunk:
                raise Failure("Xvfb ended at start")
            display += chunk
    except BaseException:
        xvfb.kill()
        xvfb.wait()
        raise
    finally:
        os.close(read_end)
    env["DISPLAY"] = ":" + display.decode().strip()
    return xvfb


SAVE_LOGIN = """
const [origin, user, password] = arguments;
const info = Cc["@mozilla.org/login-manager/loginInfo;1"].createInstance(Ci.nsILoginInfo);
info.init(origin, null, origin, user, password, "", "");
// A profile used before (a second check) has it already.
const saved = await Services.logins.searchLoginsAsync({origin, httpRealm: origin});
if (!saved.some(l => l.username === user && l.password === password))
  await Services.logins.addLoginAsync(info);
const found = await Services.logins.searchLoginsAsync({origin, httpRealm: origin});
return found.length;
"""

INBOX_STATE = """
const { MailServices } = ChromeUtils.importESModule("resource:///modules/MailServices.sys.mjs");
const [host] = arguments;
const server = MailServices.accounts.findServer("", host, "pop3");
if (!server) return {error: "no POP3 account for " + host};
const inbox = server.rootFolder.getFolderWithFlags(Ci.nsMsgFolderFlags.Inbox);
return {
  count: inbox ? inbox.getTotalMessages(false) : -1,
  busy: server.serverBusy,
  path: inbox ? inbox.filePath.path : "",
  // The open windows, to show a password prompt or an error box in a failure message.
  windows: [...Services.wm.getEnumerator(null)].map(
    w => w.document.documentElement.getAttribute("windowtype") || w.location.href),
};
"""


def run_once(tb, deadline, action):
    tb.start()
    port = tb.marionette_port(deadline)
    client = Marionette(port, deadline)
    try:
        client.command("WebDriver:NewSession", {"capabilities": {}})
        client.command("Marionette:SetContext", {"value": "chrome"})
        result = action(client)
        try:
            client.command("Marionette:Quit", {"flags": ["eForceQuit"]})
        except Failure:
            pass  # the connection closes as Thunderbird ends
    finally:
        client.close()
    if not tb.wait_end(max(1, min(30, deadline - time.time()))):
        raise Failure("Thunderbird did not end after the quit request")
    tb.kill()  # any helper process of this run that is still ending
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--leave-on-server", action="store_true",
                        help="keep the messages on the server (the account wizard's choice) instead of deleting them")
    parser.add_argument("--expect", type=int, required=True, help="messages the Inbox must hold at the end")
    parser.add_argument("--profile", required=True, help="a folder for the profile: empty, or one an earlier run used (a later check)")
    parser.add_argument("--timeout", type=float, default=240.0)
    args = parser.parse_args()

    # Ended by the test (or the test itself ending), the driver still ends Thunderbird and Xvfb on its way out.
    def terminated(signum, frame):
        raise Failure("terminated by signal %d" % signum)
    signal.signal(signal.SIGTERM, terminated)
    die_with_parent(signal.SIGTERM)

    for tool in ("thunderbird", "Xvfb"):
        if shutil.which(tool) is None:
            print(json.dumps({"missing": tool}))
            return 3

    deadline = time.time() + args.timeout
    # Thunderbird's home and log lie beside the profile, in the caller's folder.
    work = os.path.dirname(os.path.abspath(args.profile))
    home = os.path.join(work, os.path.basename(args.profile) + "-home")
    os.makedirs(home, exist_ok=True)
    env = dict(os.environ)
    env.update({"HOME": home, "XDG_RUNTIME_DIR": home, "MOZ_CRASHREPORTER_DISABLE": "1", "LANG": "C.UTF-8",
                "MOZ_DISABLE_AUTO_SAFE_MODE": "1"})
    env.pop("WAYLAND_DISPLAY", None)
    log_path = os.path.join(work, os.path.basename(args.profile) + ".log")
    report = {"version": ""}
    xvfb = None
    tb = Thunderbird(args.profile, env, log_path)
    status = 2
    try:
        report["version"] = subprocess.run(["thunderbird", "--version"], env=env, capture_output=True, text=True,
                                           timeout=60).stdout.strip()
        xvfb = start_xvfb(env, deadline)
        origin = "mailbox://" + args.host

        write_prefs(args.profile, args.host, args.port, args.user, args.leave_on_server, check_at_startup=False)
        report["logins"] = run_once(tb, deadline,
                                    lambda m: m.script(SAVE_LOGIN, [origin, args.user, args.password]))

        write_prefs(args.profile, args.host, args.port, args.user, args.leave_on_server, check_at_startup=True)

        def watch(m):
            state = {}
            while time.time() < deadline:
                state = m.script(INBOX_STATE, [args.host])
                if "error" in state:
                    raise Failure(state["error"])
                if state["count"] >= args.expect and not state["busy"]:
                    return state
                time.sleep(0.25)
            raise Failure("the Inbox holds %s of %d messages at the deadline; windows: %s"
                          % (state.get("count"), args.expect, state.get("windows")))

        state = run_once(tb, deadline, watch)
        report.update(state)
        status = 0
    except (Failure, OSError, subprocess.SubprocessError) as e:
        report["error"] = str(e)
    finally:
        signal.signal(signal.SIGTERM, signal.SIG_IGN)  # the clean-up itself is not cut short
        tb.kill()
        if xvfb is not None:
            xvfb.kill()
            xvfb.wait()
        try:
            with open(log_path, "rb") as f:
                report["log"] = f.read()[-4000:].decode("utf-8", "replace")
        except OSError:
            pass
    print(json.dumps(report))
    return status


if __name__ == "__main__":
    sys.exit(main())
