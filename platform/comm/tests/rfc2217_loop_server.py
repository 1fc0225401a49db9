# pyserial's RFC 2217 port manager in front of its loop:// port (what is
# written comes back; RTS drives CTS, DTR drives DSR), on 127.0.0.1 only, one
# client at a time. Prints the TCP port it listens on.
#   python3 rfc2217_loop_server.py [PORT]
import socket
import sys
import threading
import time

import serial
import serial.rfc2217

listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(('127.0.0.1', int(sys.argv[1]) if len(sys.argv) > 1 else 0))
listener.listen(1)
print(listener.getsockname()[1], flush=True)
port = serial.serial_for_url('loop://', timeout=0.1)


class Connection:
    def __init__(self, sock):
        self.sock = sock
        self.lock = threading.Lock()
        self.alive = True

    def write(self, data):
        with self.lock:
            self.sock.sendall(data)


def serve(conn):
    manager = serial.rfc2217.PortManager(port, conn)

    def port_to_client():
        while conn.alive:
            data = port.read(port.in_waiting or 1)
            if data:
                conn.write(b''.join(manager.escape(data)))

    def modem_lines():
        # As pyserial's own server example: the lines are looked at once a second.
        while conn.alive:
            time.sleep(1)
            manager.check_modem_lines()

    for job in (port_to_client, modem_lines):
        threading.Thread(target=job, daemon=True).start()
    while True:
        data = conn.sock.recv(4096)
        if not data:
            break
        port.write(b''.join(manager.filter(data)))


while True:
    sock, _ = listener.accept()
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    conn = Connection(sock)
    try:
        serve(conn)
    except Exception as e:
        # Malformed requests end pyserial's manager (a short SET-BAUDRATE, an unknown parity).
        print('connection ended:', repr(e), file=sys.stderr, flush=True)
    conn.alive = False
    sock.close()
