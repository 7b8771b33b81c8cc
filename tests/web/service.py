"""Starts the highscore service on loopback serving the built page beside its requests (same
origin), and stops it. While a service without --web is all there is, a small same-origin front
serves the page and hands everything else to the service."""
import http.server
import pathlib
import subprocess
import threading
import urllib.error
import urllib.request


class Service:
    def __init__(self, proc, url, front=None):
        self.proc, self.url, self.front = proc, url, front

    def stop(self):
        if self.front:
            self.front.shutdown()
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()


def _listening(proc):
    line = proc.stdout.readline().strip()
    if not line.startswith("listening "):
        proc.kill()
        raise RuntimeError(f"the highscore service did not start: {line!r}")
    threading.Thread(target=lambda: [None for _ in proc.stdout], daemon=True).start()
    host, port = line.split()[1].rsplit(":", 1)
    return f"http://{host}:{port}"


def _has_web_flag(binary):
    out = subprocess.run([binary, "--help"], capture_output=True, text=True).stdout
    return "--web" in out


def start_service(binary, page_dir, data_dir):
    base = [binary, "--data-dir", data_dir, "--port", "0", "--no-rate-limit", "--no-access-log"]
    if _has_web_flag(binary):
        proc = subprocess.Popen(base + ["--web", page_dir], stdout=subprocess.PIPE, text=True)
        return Service(proc, _listening(proc))
    proc = subprocess.Popen(base, stdout=subprocess.PIPE, text=True)
    upstream = _listening(proc)
    front = _front(pathlib.Path(page_dir), upstream)
    return Service(proc, f"http://127.0.0.1:{front.server_address[1]}", front)


def _front(root, upstream):
    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *a, **k):
            super().__init__(*a, directory=str(root), **k)

        def log_message(self, *a):
            pass

        def _forward(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length else None
            request = urllib.request.Request(upstream + self.path, data=body, method=self.command)
            for name in ("Content-Type",):
                if self.headers.get(name):
                    request.add_header(name, self.headers[name])
            try:
                reply = urllib.request.urlopen(request, timeout=10)
                status, data, headers = reply.status, reply.read(), reply.headers
            except urllib.error.HTTPError as e:
                status, data, headers = e.code, e.read(), e.headers
            self.send_response(status)
            self.send_header("Content-Type", headers.get("Content-Type", "text/plain"))
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def do_GET(self):
            if self.path.startswith("/vantor/") or self.path.startswith("/privacy"):
                return self._forward()
            return super().do_GET()

        def do_POST(self):
            return self._forward()

    Handler.extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                              ".wasm": "application/wasm", ".webmanifest": "application/manifest+json"}
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server
