#!/usr/bin/env python3
# Stands in for one chat robot (DingTalk, WeCom, Feishu) or a plain JSON webhook in the end-to-end
# tests: checks each POST's shape and signature with its own HMAC, answers as that robot answers,
# and writes one JSON line per request to a log that the test reads.
#
#   chat_robot.py --kind json|dingtalk|wecom|feishu --port N [--secret S] [--log FILE]
#                 [--tls CERT KEY] [--refuse CODE]
#
# Listens on 127.0.0.1 (port 0: one of its own), prints "ready PORT" once listening, ends on
# SIGTERM. --refuse answers every request with that robot error code (the json kind: that HTTP
# status). With --tls, each handshake is logged as a line with "tls_handshake", or "tls_error"
# when it fails.
import argparse
import base64
import hashlib
import hmac
import http.server
import json
import signal
import ssl
import sys
import threading
import time
import urllib.parse

# What the real robots answer: success, a wrong signature, a malformed message, and the
# messages that go with the error codes a test may ask for with --refuse.
ANSWERS = {
    "dingtalk": {
        "ok": {"errcode": 0, "errmsg": "ok"},
        "sign": 310000,
        "shape": 40035,
        "messages": {
            310000: "sign not match, more: [https://open.dingtalk.com/document/robots/customize-robot-security-settings]",
            300001: "token is not exist",
            40035: "缺少参数 json",
            130101: "send too fast, exceed 20 times per minute",
        },
    },
    "wecom": {
        "ok": {"errcode": 0, "errmsg": "ok"},
        "sign": None,
        "shape": 40008,
        "messages": {
            93000: "invalid webhook url, hint: [1766066400_7_3f2a], from ip: 127.0.0.1, more info at "
                   "https://open.work.weixin.qq.com/devtool/query?e=93000",
            40008: "invalid message type",
            40058: "markdown.content exceed max length 4096",
            45009: "api freq out of limit",
        },
    },
    "feishu": {
        "ok": {"code": 0, "msg": "success", "data": {}},
        "sign": 19021,
        "shape": 9499,
        "messages": {
            19021: "sign match fail or timestamp is not within one hour from current time",
            19024: "Key Words Not Found",
            9499: "Bad Request",
            11232: "frequency limited",
        },
    },
}

WECOM_CONTENT_LIMIT = 4096  # bytes of UTF-8, the robot's own limit for markdown.content
SIGN_WINDOW_S = 3600        # both signing robots take a timestamp at most an hour off


def error_answer(kind, code):
    message = ANSWERS[kind]["messages"].get(code, "error %d" % code)
    if kind == "feishu":
        return {"code": code, "msg": message, "data": {}}
    return {"errcode": code, "errmsg": message}


def b64_hmac(key, message):
    return base64.b64encode(hmac.new(key.encode(), message.encode(), hashlib.sha256).digest()).decode()


def check_dingtalk_sign(secret, query):
    """Query parameters timestamp (ms) and sign (Base64 of HMAC-SHA256, URL-encoded)."""
    stamp = query.get("timestamp", [""])[0]
    sign = query.get("sign", [""])[0]
    if not stamp.isdigit() or not sign:
        return False
    if abs(time.time() * 1000 - int(stamp)) > SIGN_WINDOW_S * 1000:
        return False
    return hmac.compare_digest(sign, b64_hmac(secret, stamp + "\n" + secret))


def check_feishu_sign(secret, body):
    """Body fields timestamp (seconds, a string) and sign (Base64 of HMAC-SHA256 keyed by them)."""
    stamp = body.get("timestamp")
    sign = body.get("sign")
    if not isinstance(stamp, str) or not stamp.isdigit() or not isinstance(sign, str):
        return False
    if abs(time.time() - int(stamp)) > SIGN_WINDOW_S:
        return False
    return hmac.compare_digest(sign, b64_hmac(stamp + "\n" + secret, ""))


def is_str(value):
    return isinstance(value, str)


def message_text(kind, body):
    """The human text the message carries, or None when the body has not the kind's shape."""
    if not isinstance(body, dict):
        return None
    if kind == "json":
        ok = body.get("source") == "morvane" and isinstance(body.get("events"), list) and is_str(body.get("text"))
        return body["text"] if ok else None
    if kind == "dingtalk":
        part = body.get("markdown")
        ok = body.get("msgtype") == "markdown" and isinstance(part, dict)
        return part["text"] if ok and is_str(part.get("title")) and is_str(part.get("text")) else None
    if kind == "wecom":
        part = body.get("markdown")
        ok = body.get("msgtype") == "markdown" and isinstance(part, dict) and is_str(part.get("content"))
        return part["content"] if ok else None
    part = body.get("content")
    ok = body.get("msg_type") == "text" and isinstance(part, dict) and is_str(part.get("text"))
    return part["text"] if ok else None


class Robot:
    def __init__(self, args):
        self.args = args
        self.lock = threading.Lock()

    def log(self, record):
        if not self.args.log:
            return
        with self.lock, open(self.args.log, "a", encoding="utf-8") as out:
            out.write(json.dumps(record, ensure_ascii=False) + "\n")

    def answer(self, path, query_text, headers, raw):
        """(HTTP status, answer as a JSON value) for one POST, and logs it."""
        kind, secret = self.args.kind, self.args.secret
        query = urllib.parse.parse_qs(query_text, keep_blank_values=True)
        try:
            body = json.loads(raw.decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            body = None
        text = message_text(kind, body)
        signed_ok = None
        if secret and kind == "dingtalk":
            signed_ok = check_dingtalk_sign(secret, query)
        elif secret and kind == "feishu":
            signed_ok = isinstance(body, dict) and check_feishu_sign(secret, body)

        if kind == "json":
            status, reply = (self.args.refuse, {}) if self.args.refuse else ((200, {}) if text is not None else (400, {}))
        elif self.args.refuse:
            status, reply = 200, error_answer(kind, self.args.refuse)
        elif text is None:
            status, reply = 200, error_answer(kind, ANSWERS[kind]["shape"])
        elif kind == "wecom" and len(text.encode()) > WECOM_CONTENT_LIMIT:
            status, reply = 200, error_answer(kind, 40058)
        elif signed_ok is False:
            status, reply = 200, error_answer(kind, ANSWERS[kind]["sign"])
        else:
            status, reply = 200, ANSWERS[kind]["ok"]
        self.log({"kind": kind, "time_ms": int(time.time() * 1000), "path": path, "query": query_text,
                  "content_type": headers.get("Content-Type"), "signed_ok": signed_ok, "body": body,
                  "text": text, "status": status, "answer": reply})
        return status, reply


def make_handler(robot):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_POST(self):
            length = int(self.headers.get("Content-Length") or 0)
            raw = self.rfile.read(length)
            path, _, query = self.path.partition("?")
            status, reply = robot.answer(path, query, self.headers, raw)
            data = json.dumps(reply, ensure_ascii=False).encode()
            self.send_response(status)
            self.send_header("Content-Type", "application/json; charset=utf-8")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def do_GET(self):
            self.send_error(405)

        def log_message(self, *args):
            pass

    return Handler


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    tls = None
    robot = None

    def get_request(self):
        sock, address = super().get_request()
        if self.tls is None:
            return sock, address
        record = {"kind": self.robot.args.kind, "time_ms": int(time.time() * 1000)}
        try:
            wrapped = self.tls.wrap_socket(sock, server_side=True)
        except (ssl.SSLError, OSError) as error:
            sock.close()
            self.robot.log(dict(record, tls_error=str(error)))
            raise
        # A client that turns the certificate down does so after the handshake: this line shows
        # that it came, even when no request follows.
        self.robot.log(dict(record, tls_handshake=True))
        return wrapped, address


def main():
    parser = argparse.ArgumentParser(description="a stand-in for a chat robot")
    parser.add_argument("--kind", required=True, choices=["json", "dingtalk", "wecom", "feishu"])
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--secret", default="")
    parser.add_argument("--log")
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--refuse", type=int, default=0)
    args = parser.parse_args()

    robot = Robot(args)
    server = Server(("127.0.0.1", args.port), make_handler(robot))
    server.robot = robot
    if args.tls:
        server.tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        server.tls.load_cert_chain(args.tls[0], args.tls[1])
    # A plain exit on SIGTERM: the log is written line by line, nothing is left to flush.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    print("ready %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
