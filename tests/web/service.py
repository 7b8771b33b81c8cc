"""Starts the highscore service on loopback serving the built page beside its requests (same
origin: `--web DIR`), and stops it."""
import subprocess
import threading


class Service:
    def __init__(self, proc, url):
        self.proc, self.url = proc, url

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()


def start_service(binary, page_dir, data_dir):
    proc = subprocess.Popen([binary, "--data-dir", data_dir, "--port", "0", "--no-rate-limit",
                             "--no-access-log", "--web", page_dir], stdout=subprocess.PIPE, text=True)
    # The first line says where it listens, with the port it picked.
    line = proc.stdout.readline().strip()
    if not line.startswith("listening "):
        proc.kill()
        raise RuntimeError(f"the highscore service did not start: {line!r}")
    threading.Thread(target=lambda: [None for _ in proc.stdout], daemon=True).start()
    host, port = line.split()[1].rsplit(":", 1)
    return Service(proc, f"http://{host}:{port}")
