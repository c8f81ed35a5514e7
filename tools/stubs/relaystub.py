#!/usr/bin/python3
"""Loopback stand-ins for the relay service: a TLS control server answering the
relay requests, an FTP server with explicit TLS on both channels, and the
management-analysis cloud service (HTTPS GET /request.php).

    relaystub.py <state folder>

The state folder holds (made by scripts/relaystub): server.pem/server.key (the
certificate the servers show), other.pem/other.key (one from another CA),
folders.json (the folders per communication ID, read and written on each
request), and it receives requests/NNNN.bin (the raw bytes of each control
request, in order). The FTP files live in ftp/<ID>/NN/. One-shot faults, each
file removed when it fires (an ftp-fault of a connection by the next connection,
one of a transfer by the next STOR or RETR):
  control-reply     bytes sent instead of the computed control reply
  control-silence   the control server reads the request and never answers
  control-flood     the control server answers with bytes that never end a line
  control-other-name  the control server shows othername.pem, a certificate of the
                    same CA for the name relay.invalid only
  ftp-fault         one of: "cut-stor N", "cut-retr N", "wrong-size N",
                    "cwd-refused", "silence", "other-ca-control", "other-ca-data",
                    "drip-retr" (the file at 2 bytes a second),
                    "steady-retr N" (the file at a steady N bytes a second),
                    "flood-retr" (the file, then bytes past its size),
                    "steady-stor N" (the upload read at a steady N bytes a second,
                    226 only once all of it is read), "size-refused" (SIZE
                    answered 502 as by a server without the command),
                    "no-size-hold-retr" (SIZE refused; a RETR sends the whole file and
                    closes its data connection, but the final reply never comes),
                    "no-size-cut-retr N" (SIZE refused; a RETR sends the first N bytes,
                    closes its data connection properly and says 226),
                    "slow-transfer-replies N" (each reply before a transfer's data
                    connection, to EPSV or PASV, TYPE, RETR and STOR, waits N ms)
Every flood and drip stops when the client goes, and after FLOOD_SECONDS at most.
Every FTP command received is appended to ftp-commands.log, one line each, in order
("PASS" without its argument), so a test can tell which requests a client made.
An account of folders.json may name "ftp_login", the folder (below the account's
own root) that the FTP server logs it into and reports as its current folder; the
relay folders 01-10 are made there. Without it the account logs into "/".
The cloud service answers pmd=1000 and pmd=1100 with the reply headers that
cloud.json names per pmd ({"1000": {"X-Add": ..., "X-Pas": ..., "X-Status": ...}}; a
header left out is not sent) and records each request as cloud-requests/NNNN.txt
(the request line's target, then the User-Agent). One-shot faults: cloud-silence
(the reply never comes), cloud-http-error (a 500 reply), cloud-hold-completion (the
pmd=1100 request is recorded and answered only once the file cloud-release appears,
which the reply takes away; after FLOOD_SECONDS at most).
When the servers listen, ports.env is written (RELAY_PORT=, FTP_PORT=, CLOUD_PORT=).
"""

import datetime
import http.server
import json
import os
import socket
import socketserver
import ssl
import sys
import threading
import time

STATE = sys.argv[1]
LOCK = threading.Lock()
CONNECTION_FAULTS = ("wrong-size", "cwd-refused", "silence", "other-ca-control", "size-refused",
                     "no-size-hold-retr", "no-size-cut-retr", "slow-transfer-replies")
TRANSFER_FAULTS = ("cut-stor", "cut-retr", "other-ca-data", "drip-retr", "steady-retr", "flood-retr",
                   "steady-stor")
FLOOD_SECONDS = 30


def path(*parts):
    return os.path.join(STATE, *parts)


def take_fault(name):
    """The contents of a one-shot fault file, or None; the file goes."""
    p = path(name)
    with LOCK:
        try:
            with open(p, "rb") as f:
                data = f.read()
        except FileNotFoundError:
            return None
        os.remove(p)
    return data


def context(which="server"):
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.minimum_version = ssl.TLSVersion.TLSv1_2
    ctx.load_cert_chain(path(which + ".pem"), path(which + ".key"))
    return ctx


def load_folders():
    try:
        with open(path("folders.json"), encoding="utf-8") as f:
            return json.load(f)
    except FileNotFoundError:
        return {}


def save_folders(data):
    tmp = path("folders.json.tmp")
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(data, f)
    os.replace(tmp, path("folders.json"))


def empty_folder():
    return {"DataName": "", "TermNo": "", "PeriodStart": "0000-00-00 00:00:00",
            "PeriodEnd": "0000-00-00 00:00:00", "SentAt": "0000-00-00 00:00:00",
            "DataPassword": "", "VersionCode": "", "ReceivedAt": "0000-00-00 00:00:00"}


def now_text():
    return datetime.datetime.now().strftime("%Y-%m-%d %H:%M:%S")


def stamp(text):
    """"yyyy-mm-dd hh:nn:ss" as "yyyymmddhhnn"."""
    return text[0:4] + text[5:7] + text[8:10] + text[11:13] + text[14:16]


def twelve_to_time(v):
    """"yyyymmdd0000" as "yyyy-mm-dd hh:nn:00"."""
    return "%s-%s-%s %s:%s:00" % (v[0:4], v[4:6], v[6:8], v[8:10], v[10:12])


def unescape(v):
    return v.replace("%2b", "+").replace("%3d", "=")


# Reply lines: a status line whose characters 11-13 carry the code, values after
# fixed-width prefixes (character 8, 11, 12, 13 or 14 onwards).
HEAD = ["HTTP/1.0 200 OK", "Content-Type: text/plain", "Server: relaystub", ""]


def status_line(code):
    return "Status  : " + code


def reply(query):
    code = query.get("Scode", "")
    ident = query.get("sFName", "")
    with LOCK:
        data = load_folders()
        account = data.get(ident)
        if account is None:
            return HEAD + [status_line("920")]
        folders = account.setdefault("folders", [])
        folders += [empty_folder() for _ in range(10 - len(folders))]
        if code == "1720":
            lines = HEAD + [status_line("000"), "FTPSV: " + account.get("ftp_host", "localhost"),
                            "FTPPW: " + account.get("ftp_password", ""), "FOLDERS: 10"]
            for i, f in enumerate(folders):
                lines += ["FolderNumber:%02d" % (i + 1), "DataName: " + f["DataName"],
                          "TermNo  : " + f["TermNo"], "PeriodFrom:" + f["PeriodStart"],
                          "PeriodTo:  " + f["PeriodEnd"], "SentAt:   " + f["SentAt"],
                          "Password: " + f["DataPassword"], "VersionCode:" + f["VersionCode"],
                          "RecvAt:   " + f["ReceivedAt"]]
            return lines
        try:
            index = int(query.get("fSname", "")) - 1
            folder = folders[index]
            if index < 0:
                raise ValueError
        except (ValueError, IndexError):
            return HEAD + [status_line("930")]
        if code == "1750":
            folders[index] = empty_folder()
            save_folders(data)
            return HEAD + [status_line("000")]
        if code in ("1810", "1820"):
            folder.update({"DataName": unescape(query.get("fSg", "")), "TermNo": query.get("fNe", ""),
                           "PeriodStart": twelve_to_time(query.get("fKis", "")),
                           "PeriodEnd": twelve_to_time(query.get("fKie", "")), "SentAt": now_text(),
                           "DataPassword": query.get("fPa", ""), "VersionCode": query.get("fYobi", "")})
            save_folders(data)
            return HEAD + ["Stamp: " + stamp(folder["SentAt"]), status_line("000")]
        if code == "1830":
            folder["ReceivedAt"] = now_text()
            save_folders(data)
            return HEAD + ["Stamp: " + stamp(folder["ReceivedAt"]), status_line("000")]
    return HEAD + [status_line("940")]


def flood(conn, head):
    """Sends head, then bytes without a line end, until the peer goes or time is up."""
    chunk = b"x" * 65536
    end = time.monotonic() + FLOOD_SECONDS
    try:
        conn.sendall(head)
        while time.monotonic() < end:
            conn.sendall(chunk)
    except (ssl.SSLError, OSError):
        pass


def log_command(line):
    with LOCK:
        with open(path("ftp-commands.log"), "a", encoding="latin-1") as f:
            f.write(line + "\n")


def record(raw):
    os.makedirs(path("requests"), exist_ok=True)
    with LOCK:
        n = len(os.listdir(path("requests"))) + 1
        with open(path("requests", "%04d.bin" % n), "wb") as f:
            f.write(raw)


class ControlHandler(socketserver.BaseRequestHandler):
    def handle(self):
        which = "othername" if take_fault("control-other-name") is not None else "server"
        try:
            conn = context(which).wrap_socket(self.request, server_side=True)
        except (ssl.SSLError, OSError):
            return  # a client that refused our certificate
        conn.settimeout(10)
        raw = b""
        try:
            while not raw.endswith(b"\r\n\r\n\r\n"):
                chunk = conn.recv(4096)
                if not chunk:
                    break
                raw += chunk
        except (socket.timeout, OSError):
            pass
        record(raw)
        if take_fault("control-silence") is not None:
            time.sleep(30)
            return
        if take_fault("control-flood") is not None:
            flood(conn, b"HTTP/1.0 200 OK\r\n")
            conn.close()
            return
        override = take_fault("control-reply")
        if override is not None:
            out = override
        else:
            line = raw.split(b"\r\n", 1)[0].decode("latin-1")
            query = {}
            if line.startswith("GET /request.php?") and line.endswith(" HTTP/1.0"):
                for part in line[len("GET /request.php?"):-len(" HTTP/1.0")].split("&"):
                    k, _, v = part.partition("=")
                    query[k] = v
            out = ("\r\n".join(reply(query)) + "\r\n").encode("latin-1")
        try:
            conn.sendall(out)
        except (ssl.SSLError, OSError):
            pass
        conn.close()  # Connection: Close; no wait for the client's TLS close


class FtpHandler(socketserver.BaseRequestHandler):
    """Explicit TLS (AUTH TLS, PROT P) is required before log-in and transfers."""

    def setup(self):
        self.conn = self.request
        self.secure = False
        self.protected = False
        self.user = None
        self.logged_in = False
        self.cwd = "/"
        self.pasv = None
        self.rnfr = None
        self.fault = []
        self.take_ftp_fault(CONNECTION_FAULTS)

    def take_ftp_fault(self, kinds):
        """Takes the ftp-fault when it is one of kinds: a fault of the connection when
        it is made, a fault of a transfer when the transfer command comes."""
        with LOCK:
            try:
                with open(path("ftp-fault"), "rb") as f:
                    words = f.read().decode().split()
            except FileNotFoundError:
                return
            if words and words[0] in kinds:
                os.remove(path("ftp-fault"))
                self.fault = words

    def send(self, text):
        self.conn.sendall((text + "\r\n").encode("latin-1"))

    def readline(self):
        buf = b""
        while not buf.endswith(b"\n"):
            c = self.conn.recv(1)
            if not c:
                return None
            buf += c
        return buf.decode("latin-1").rstrip("\r\n")

    def has_fault(self, name):
        return bool(self.fault) and self.fault[0] == name

    def fault_number(self):
        return int(self.fault[1])

    def pause_before_data(self):
        if self.has_fault("slow-transfer-replies"):
            time.sleep(self.fault_number() / 1000)

    def home(self):
        return os.path.join(STATE, "ftp", self.user or "_")

    def local(self, name):
        full = os.path.normpath(os.path.join(self.cwd, name)) if not name.startswith("/") else os.path.normpath(name)
        return os.path.join(self.home(), full.lstrip("/"))

    def handle(self):
        self.conn.settimeout(30)
        if self.has_fault("silence"):
            time.sleep(30)
            return
        self.send("220 relaystub ready")
        while True:
            try:
                line = self.readline()
            except (OSError, ssl.SSLError):
                return
            if line is None:
                return
            cmd, _, arg = line.partition(" ")
            cmd = cmd.upper()
            log_command(cmd if cmd == "PASS" else line)
            handler = getattr(self, "cmd_" + cmd, None)
            if cmd == "QUIT":
                self.send("221 bye")
                return
            if handler is None:
                self.send("502 not implemented")
                continue
            if not self.secure and cmd not in ("AUTH", "FEAT"):
                self.send("530 TLS required")
                continue
            if not self.logged_in and cmd not in ("AUTH", "USER", "PASS", "PBSZ", "PROT", "FEAT"):
                self.send("530 not logged in")
                continue
            try:
                handler(arg)
            except (OSError, ssl.SSLError):
                return

    def cmd_FEAT(self, arg):
        self.send("211-Features:\r\n AUTH TLS\r\n PBSZ\r\n PROT\r\n SIZE\r\n MDTM\r\n EPSV\r\n211 End")

    def cmd_AUTH(self, arg):
        if arg.upper() not in ("TLS", "SSL"):
            self.send("504 unknown")
            return
        self.send("234 go ahead")
        which = "other" if self.has_fault("other-ca-control") else "server"
        try:
            self.conn = context(which).wrap_socket(self.conn, server_side=True)
        except (ssl.SSLError, OSError):
            raise OSError("handshake refused")
        self.secure = True

    def cmd_PBSZ(self, arg):
        self.send("200 PBSZ=0")

    def cmd_PROT(self, arg):
        self.protected = arg.upper() == "P"
        self.send("200 ok" if self.protected else "536 only P")

    def cmd_USER(self, arg):
        self.user = arg
        self.send("331 password")

    def cmd_PASS(self, arg):
        account = load_folders().get(self.user or "")
        if account is not None and arg == account.get("ftp_password"):
            self.logged_in = True
            self.cwd = os.path.normpath("/" + account.get("ftp_login", "").lstrip("/"))
            for n in range(1, 11):
                os.makedirs(self.local("%02d" % n), exist_ok=True)
            self.send("230 logged in")
        else:
            self.send("530 login incorrect")

    def cmd_PWD(self, arg):
        self.send('257 "%s"' % self.cwd)

    def cmd_CWD(self, arg):
        if self.has_fault("cwd-refused"):
            self.send("550 refused")
            return
        target = os.path.normpath(os.path.join(self.cwd, arg))
        if os.path.isdir(os.path.join(self.home(), target.lstrip("/"))):
            self.cwd = target
            self.send("250 ok")
        else:
            self.send("550 no such folder")

    def cmd_TYPE(self, arg):
        self.pause_before_data()
        self.send("200 type set")

    def open_passive(self):
        self.pause_before_data()
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        listener.settimeout(10)
        self.pasv = listener
        return listener.getsockname()[1]

    def cmd_EPSV(self, arg):
        self.send("229 Entering Extended Passive Mode (|||%d|)" % self.open_passive())

    def cmd_PASV(self, arg):
        port = self.open_passive()
        self.send("227 Entering Passive Mode (127,0,0,1,%d,%d)" % (port >> 8, port & 255))

    def data_connection(self):
        if self.pasv is None or not self.protected:
            self.send("425 use PASV and PROT P first")
            return None
        listener, self.pasv = self.pasv, None
        try:
            sock, _ = listener.accept()
        finally:
            listener.close()
        which = "other" if self.has_fault("other-ca-data") else "server"
        try:
            # A data stream that ends without the TLS close_notify was cut, not finished.
            return context(which).wrap_socket(sock, server_side=True, suppress_ragged_eofs=False)
        except (ssl.SSLError, OSError):
            sock.close()
            return None

    def close_data(self, data):
        try:
            data.settimeout(2)
            data.unwrap()
        except (ssl.SSLError, OSError):
            pass
        data.close()

    def cmd_SIZE(self, arg):
        p = self.local(arg)
        if self.has_fault("wrong-size"):
            self.send("213 %d" % self.fault_number())
        elif self.has_fault("size-refused") or self.has_fault("no-size-hold-retr") \
                or self.has_fault("no-size-cut-retr"):
            self.send("502 SIZE not implemented")
        elif os.path.isfile(p):
            self.send("213 %d" % os.path.getsize(p))
        else:
            self.send("550 no such file")

    def cmd_MDTM(self, arg):
        p = self.local(arg)
        if os.path.isfile(p):
            self.send("213 " + time.strftime("%Y%m%d%H%M%S", time.gmtime(os.path.getmtime(p))))
        else:
            self.send("550 no such file")

    def cmd_NLST(self, arg):
        folder = self.local(arg or ".")
        if not os.path.isdir(folder):
            self.send("550 no such folder")
            return
        names = sorted(n for n in os.listdir(folder) if os.path.isfile(os.path.join(folder, n)))
        self.send("150 listing")
        data = self.data_connection()
        if data is None:
            self.send("425 no data connection")
            return
        data.sendall("".join(n + "\r\n" for n in names).encode("latin-1"))
        self.close_data(data)
        self.send("226 done")

    def cmd_REST(self, arg):
        self.send("350 ok" if arg == "0" else "501 only 0")

    def cmd_RETR(self, arg):
        self.take_ftp_fault(TRANSFER_FAULTS)
        p = self.local(arg)
        if not os.path.isfile(p):
            self.send("550 no such file")
            return
        with open(p, "rb") as f:
            content = f.read()
        self.pause_before_data()
        self.send("150 opening (%d bytes)" % len(content))
        data = self.data_connection()
        if data is None:
            self.send("425 no data connection")
            return
        if self.has_fault("cut-retr"):
            data.sendall(content[:self.fault_number()])
            data.close()
            self.send("426 transfer aborted")
            return
        if self.has_fault("drip-retr") or self.has_fault("steady-retr"):
            # A tenth of the rate every tenth of a second, on a clock of its own so that
            # the rate holds however long each send takes.
            rate = self.fault_number() if self.has_fault("steady-retr") else 2
            start = time.monotonic()
            end = start + FLOOD_SECONDS
            sent = 0
            try:
                while sent < len(content) and time.monotonic() < end:
                    due = min(len(content), max(1, int((time.monotonic() - start) * rate)))
                    if due > sent:
                        data.sendall(content[sent:due])
                        sent = due
                    time.sleep(0.1 if rate >= 10 else 0.5)
            except (ssl.SSLError, OSError):
                pass
            if sent < len(content):
                data.close()
                self.send("426 transfer aborted")
                return
            self.close_data(data)
            self.send("226 done")
            return
        if self.has_fault("no-size-hold-retr"):
            data.sendall(content)
            self.close_data(data)
            # No 226: the session ends at the next thing heard, the client going or its next
            # command, within the control connection's time-out.
            try:
                self.readline()
            except (ssl.SSLError, OSError):
                pass
            self.conn.close()
            return
        if self.has_fault("no-size-cut-retr"):
            data.sendall(content[:self.fault_number()])
            self.close_data(data)
            self.send("226 done")
            return
        if self.has_fault("flood-retr"):
            flood(data, content)
            data.close()
            self.send("426 transfer aborted")
            return
        data.sendall(content)
        self.close_data(data)
        self.send("226 done")

    def cmd_STOR(self, arg):
        self.take_ftp_fault(TRANSFER_FAULTS)
        p = self.local(arg)
        self.pause_before_data()
        self.send("150 ready")
        data = self.data_connection()
        if data is None:
            self.send("425 no data connection")
            return
        limit = self.fault_number() if self.has_fault("cut-stor") else None
        rate = self.fault_number() if self.has_fault("steady-stor") else None
        start = time.monotonic()
        received = 0
        broken = False
        with open(p, "wb") as f:
            try:
                while limit is None or received < limit:
                    size = 65536
                    if rate is not None:
                        # What the rate allows by now, on a clock of its own.
                        size = int((time.monotonic() - start) * rate) - received
                        if size <= 0:
                            time.sleep(0.1)
                            continue
                    chunk = data.recv(size)
                    if not chunk:
                        break
                    if limit is not None:
                        chunk = chunk[:limit - received]
                    f.write(chunk)
                    received += len(chunk)
            except (ssl.SSLError, OSError):
                broken = True  # never reported as stored
        if limit is not None or broken:
            data.close()
            self.send("426 transfer aborted")
            return
        self.close_data(data)
        self.send("226 stored")

    def cmd_DELE(self, arg):
        p = self.local(arg)
        if os.path.isfile(p):
            os.remove(p)
            self.send("250 deleted")
        else:
            self.send("550 no such file")

    def cmd_RNFR(self, arg):
        p = self.local(arg)
        if os.path.exists(p):
            self.rnfr = p
            self.send("350 ready")
        else:
            self.send("550 no such file")

    def cmd_RNTO(self, arg):
        if self.rnfr is None:
            self.send("503 RNFR first")
            return
        os.replace(self.rnfr, self.local(arg))
        self.rnfr = None
        self.send("250 renamed")

    def cmd_NOOP(self, arg):
        self.send("200 ok")


class CloudHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        os.makedirs(path("cloud-requests"), exist_ok=True)
        with LOCK:
            n = len(os.listdir(path("cloud-requests"))) + 1
            with open(path("cloud-requests", "%04d.txt" % n), "w", encoding="latin-1") as f:
                f.write(self.path + "\n" + self.headers.get("User-Agent", "") + "\n")
        if take_fault("cloud-silence") is not None:
            time.sleep(30)
            return
        if take_fault("cloud-http-error") is not None:
            self.send_error(500)
            return
        query = {}
        if self.path.startswith("/request.php?"):
            for part in self.path[len("/request.php?"):].split("&"):
                k, _, v = part.partition("=")
                query[k] = v
        if query.get("pmd") == "1100" and take_fault("cloud-hold-completion") is not None:
            end = time.monotonic() + FLOOD_SECONDS
            while take_fault("cloud-release") is None and time.monotonic() < end:
                time.sleep(0.05)
        try:
            with open(path("cloud.json"), encoding="utf-8") as f:
                answers = json.load(f)
        except FileNotFoundError:
            answers = {}
        body = b"ok"
        self.send_response(200)
        for name, value in answers.get(query.get("pmd", ""), {}).items():
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class CloudServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def get_request(self):
        sock, addr = self.socket.accept()
        # The handshake runs in the handler's thread, so a client that never
        # completes one holds up no one else.
        return context().wrap_socket(sock, server_side=True, do_handshake_on_connect=False), addr


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    control = Server(("127.0.0.1", 0), ControlHandler)
    ftp = Server(("127.0.0.1", 0), FtpHandler)
    cloud = CloudServer(("127.0.0.1", 0), CloudHandler)
    for s in (control, ftp, cloud):
        threading.Thread(target=s.serve_forever, daemon=True).start()
    tmp = path("ports.env.tmp")
    with open(tmp, "w") as f:
        f.write("RELAY_PORT=%d\nFTP_PORT=%d\nCLOUD_PORT=%d\n"
                % (control.server_address[1], ftp.server_address[1], cloud.server_address[1]))
    os.replace(tmp, path("ports.env"))
    threading.Event().wait()


if __name__ == "__main__":
    main()
