"""Scripted behaviour: rules that change how the stand-in answers matching requests.

A rule matches a request by its command code (the request's code or the code of its reply;
"*" or no code matches every request) and optionally by session id. Every rule has a use count
(None = until cleared). The options of all matching rules are merged, later rules winning.

Options:
  action      "reply" (default), "stall" (never answer), "drop" (close the connection),
              "rst" (close with a reset), "garbage" (send random bytes instead of the reply)
  delay_ms    hold the answer this long (other traffic overtakes it)
  compress    true: send the reply bodies zlib-compressed (flag bit 1); false: never
  split       list of segment sizes: the answer goes out in pieces this long (the rest in one
              last piece), gap_ms apart
  chunk       segment size: the answer goes out in pieces of this many bytes, gap_ms apart
  gap_ms      pause between segments (default: the server's split_gap_ms)
  errcode     answer with only this ErrCode (and do not perform the request)
  omit        list of keys to leave out of the reply bodies
  set         list of [name, type, value] entries to replace or append in the reply bodies
  reply_code  send the replies under this command code instead
  repeat      send each reply this many times (back to back, one segment)
  before      packets (see Server.build_packet) sent in the same segment before the reply
  after       packets sent in the same segment after the reply
  truncate    send only the first N bytes of the answer
  then        "drop" or "rst": close the connection once the answer has gone out
  bytes       garbage length (default 64)
"""

from . import protocol as P

OPTION_KEYS = {"action", "delay_ms", "compress", "split", "chunk", "gap_ms", "errcode", "omit",
               "set", "reply_code", "repeat", "before", "after", "truncate", "then", "bytes"}
ACTIONS = {"reply", "stall", "drop", "rst", "garbage"}


class Rule:
    _next = 1

    def __init__(self, code=None, session=None, count=None, **options):
        unknown = set(options) - OPTION_KEYS
        if unknown:
            raise ValueError("unknown rule options: %s" % ", ".join(sorted(unknown)))
        if options.get("action", "reply") not in ACTIONS:
            raise ValueError("unknown action %r" % options.get("action"))
        if options.get("then") not in (None, "drop", "rst"):
            raise ValueError("then must be drop or rst")
        self.id = Rule._next
        Rule._next += 1
        self.code = None if code in (None, "*") else P.parse_code(code)
        self.session = session
        self.count = None if count is None else int(count)
        self.options = options

    def matches(self, session_id, request_code, reply_code):
        if self.count is not None and self.count <= 0:
            return False
        if self.session is not None and self.session != session_id:
            return False
        return self.code is None or self.code in (request_code, reply_code)

    def describe(self):
        return {"id": self.id, "code": None if self.code is None else "0x%04X" % self.code,
                "session": self.session, "count": self.count, "options": self.options}


class RuleBook:
    def __init__(self):
        self.rules = []

    def add(self, rule):
        self.rules.append(rule)
        return rule

    def clear(self, code=None):
        if code is None or code == "*" or code is True:
            n = len(self.rules)
            self.rules = []
            return n
        c = P.parse_code(code)
        keep = [r for r in self.rules if r.code != c]
        n = len(self.rules) - len(keep)
        self.rules = keep
        return n

    def take(self, session_id, request_code, reply_code):
        """Merged options of the matching rules; each matching rule uses up one count."""
        merged = {}
        for rule in self.rules:
            if rule.matches(session_id, request_code, reply_code):
                merged.update(rule.options)
                if rule.count is not None:
                    rule.count -= 1
        self.rules = [r for r in self.rules if r.count is None or r.count > 0]
        return merged

    def describe(self):
        return [r.describe() for r in self.rules]
