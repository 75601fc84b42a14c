#!/usr/bin/python3
"""Fleet-server stand-in: a test peer that speaks the client-server protocol on 127.0.0.1.

Prints "PORT <n>" and then "CONTROL <n>" on stdout once it listens; see README.md.
"""

import argparse
import os
import signal
import sys

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from fleetsrv import body  # noqa: E402
from fleetsrv.server import Server, log  # noqa: E402
from fleetsrv.store import Store  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("port", nargs="?", type=int, default=0,
                    help="client port on 127.0.0.1 (0: pick a free one)")
    ap.add_argument("--control-port", type=int, default=0,
                    help="control port on 127.0.0.1 (0: pick a free one)")
    ap.add_argument("--seed", default=os.path.join(HERE, "seed.json"),
                    help="JSON file with the records to start from")
    ap.add_argument("--stdin", action="store_true",
                    help="also read control commands from stdin (answers on stdout); "
                         "exit when stdin closes")
    ap.add_argument("--stay", action="store_true",
                    help="keep running when the parent process exits")
    ap.add_argument("--lifetime", type=float, default=0.0,
                    help="exit after this many seconds (0: no limit)")
    ap.add_argument("--encoding", default="utf-8",
                    help="character set of texts on the wire (default utf-8)")
    ap.add_argument("-v", "--verbose", action="store_true", help="log every packet")
    args = ap.parse_args(argv)

    body.set_text_encoding(args.encoding)
    store = Store.from_file(args.seed) if args.seed else Store()
    server = Server(store, "127.0.0.1", args.port, args.control_port, use_stdin=args.stdin,
                    exit_with_parent=not args.stay, max_lifetime=args.lifetime,
                    verbose=args.verbose)
    signal.signal(signal.SIGTERM, lambda *_: setattr(server, "running", False))
    sys.stdout.write("PORT %d\nCONTROL %d\n" % (server.port, server.control_port))
    sys.stdout.flush()
    log("listening on 127.0.0.1:%d, control on 127.0.0.1:%d", server.port, server.control_port)
    try:
        server.run()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
