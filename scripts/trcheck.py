#!/usr/bin/env python3
"""Lists every translatable source text of a program that has no finished
English translation in the program's .ts file.

The sources are read directly (lupdate does not see the file-local wrappers
such as trDev("...") or QCoreApplication::translate(ctx, "...")): tr() and
QT_TR_NOOP() take the context of the class they are written in,
QCoreApplication::translate(), QT_TRANSLATE_NOOP() and the wrappers name it,
and a form's texts take the form's class. A translation counts as finished
when it is not empty and not marked unfinished, obsolete or vanished.

usage: trcheck.py [SOURCE_ROOT]          check every program
       trcheck.py SOURCE_ROOT --list     print every text found, one a line
"""
import os
import re
import sys
import xml.etree.ElementTree as ET

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), '..'))

OSTREL_DIRS = ['platform', 'core', 'widgets', 'cloud', 'tunnel', 'devices', 'signin', 'project', 'plcchannel',
               'screen', 'devicetree', 'history', 'transfer', 'mainwindow', 'apps/ostrel', 'resources/forms']
PROGRAMS = [
    # name, source folders, English .ts file (None: the program installs no translator)
    ('Ostrel', OSTREL_DIRS, 'resources/translations/lang_English.ts'),
    ('Pelcast', ['apps/pelcast'], 'apps/pelcast/translations/language_en.ts'),
    ('Kestrum', ['apps/kestrum', 'resources/kestrum/forms'], 'resources/kestrum/translations/En.ts'),
    ('updater', ['apps/updater', 'resources/updater'], None),
]

# Texts allowed to stay without an English translation: (program, context, source texts or None for
# every text of the context, reason). A source text without a CJK character shows as written and needs none.
EXCEPTIONS = [
    ('updater', None, None, 'the updater installs no translator; its texts are shown as written'),
    ('Ostrel', 'Ostrel', None, 'the PLC assistant launcher has no English entries; it speaks Chinese in both languages'),
    ('Ostrel', 'InternetDeviceTreeItemLite', None, 'the compact row menu has no English entries'),
    ('Ostrel', 'PlcDowmloadProgress', None, 'the PLC download progress window has no English entries'),
    ('Ostrel', 'PLCDownloadPassThrough', None, 'the pass-through messages have no English entries (its log lines aside)'),
    ('Ostrel', 'DeviceTreeItem', ('序列号', '设备名', '功能'), 'the tree header has no English entries in this context'),
    ('Ostrel', 'AddDeviceDialog', ('IP地址', '设备名称'), 'the LAN add-device labels stay Chinese in English'),
    ('Ostrel', 'FileBrowserWidget', ('csv转bin动态库加载失败',), 'the recipe converter failure has no English entry'),
    ('Ostrel', 'UpDownloadDialog', ('历史数据库文件生成完成',), 'the history export notice has no English entry'),
    ('Ostrel', 'PLCDownloadAssistant',
     ('PLC远程辅助工具', '下载', '透传', '创建连接通道', '关闭连接通道', '路径', 'PLC站号', 'Pcap网卡选择', 'Token ：', '本地-IP端口',
      '请输入串口名', '请输入设备序列号', '设备序列号', '用于PLC下载，下载PLC程序时选用该串口，波特率为115200',
      '内部串口，请勿在其他应用中使用', '指定PLC下载软件连接串口名，请勿使用已存在的非虚拟串口名',
      '指定本应用程序内部使用串口名，请勿使用已存在的非虚拟串口或其他应用使用的串口',
      '指定欲构建下载通道的设备序列号，可直接修改或通过设备功能钮进行切换', '通道创建期间，HMI与PLC正常数据通信暂时断开',
      'PLC文件下载', '开始下载PLC文件', '成功读取下位COM信息', '无法进行通信返回'),
     'the assistant form has English entries only for its labels, states and test results'),
    ('Pelcast', 'Pelcast::PLCDownloadAssistant', ('远程PLC透传工具',), 'the window heading has no English entry'),
]

CJK = re.compile('[\u3000-\u303f\u3400-\u9fff\uf900-\ufaff\uff00-\uffef]')
STRING = r'"(?:[^"\\\n]|\\.)*"'
LITERALS = r'((?:%s\s*)+)' % STRING
IDENT = r'[A-Za-z_]\w*'


def unescape(literals):
    """The value of one or more adjacent C++ string literals (UTF-8 source)."""
    out = bytearray()
    for lit in re.findall(STRING, literals):
        body = lit[1:-1].encode('utf-8')
        i = 0
        while i < len(body):
            c = body[i]
            if c != 0x5c:
                out.append(c)
                i += 1
                continue
            n = chr(body[i + 1])
            i += 2
            simple = {'n': 10, 't': 9, 'r': 13, '0': 0, '\\': 92, '"': 34, "'": 39, 'a': 7, 'b': 8, 'f': 12, 'v': 11}
            if n == 'x':
                m = re.match(rb'[0-9a-fA-F]+', body[i:])
                out.append(int(m.group(0), 16) & 0xff)
                i += len(m.group(0))
            elif n in '1234567' and n != '0':
                m = re.match(rb'[0-7]{0,2}', body[i:])
                out.append(int(n + m.group(0).decode(), 8) & 0xff)
                i += len(m.group(0))
            else:
                out.append(simple.get(n, ord(n)))
    return out.decode('utf-8', 'replace')


TOKENS = re.compile(r'//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\1"|"(?:[^"\\\n]|\\.)*"|\'(?:[^\'\\\n]|\\.)*\'', re.S)


def blank_comments(text):
    """Comments become spaces (offsets and lines stay); string and char literals stay."""
    return TOKENS.sub(lambda m: re.sub(r'[^\n]', ' ', m.group(0)) if m.group(0)[0] == '/' else m.group(0), text)


def blank_strings(text):
    return re.sub(STRING + "|'(?:[^'\\\\\\n]|\\\\.)*'", lambda m: '"' + ' ' * (len(m.group(0)) - 2) + '"', text)


class Scopes:
    """For every offset of a source, the class whose tr() applies there."""

    def __init__(self, code):
        self.spans = []  # (start, end, kind, name)
        stack = []
        last = 0
        for m in re.finditer(r'[;{}]', code):
            i, c = m.start(), m.group(0)
            if c == '{':
                head = ' '.join(code[last:i].split())
                kind, name = self.classify(head)
                stack.append((last if kind == 'function' else i, kind, name))
            elif c == '}' and stack:
                start, kind, name = stack.pop()
                if kind:
                    self.spans.append((start, i, kind, name))
            last = i + 1

    @staticmethod
    def classify(head):
        head = re.sub(r'^\s*(template\s*<[^>]*>)', '', head)
        m = re.match(r'^.*?\bnamespace\s+(%s(?:::%s)*)\s*$' % (IDENT, IDENT), head)
        if m:
            return 'namespace', m.group(1)
        if re.search(r'\bnamespace\s*$', head):
            return 'namespace', ''
        m = re.search(r'\b(?:class|struct)\s+(?:%s\s+)*(%s)\s*(?:final\s*)?(?::[^(){}]*)?$' % (IDENT, IDENT), head)
        if m and '(' not in head and '=' not in head:
            return 'class', m.group(1)
        m = re.search(r'(%s(?:\s*::\s*%s)*)\s*::\s*~?%s\s*\(' % (IDENT, IDENT, IDENT), head)
        if m and not re.match(r'^\s*(if|for|while|switch|return)\b', head):
            return 'function', re.sub(r'\s', '', m.group(1))
        if re.search(r'\)\s*(const)?\s*(override|noexcept|final)?\s*(->[^{]*)?$', head) or re.search(r'\)\s*:', head):
            if not re.match(r'^\s*(if|for|while|switch|return|else)\b', head) and '[' not in head.split('(')[0]:
                return 'free', ''
        return None, None

    def context(self, pos):
        inner = sorted((s for s in self.spans if s[0] < pos < s[1]), key=lambda s: s[0])
        namespaces = [s[3] for s in inner if s[2] == 'namespace' and s[3]]
        classes = [s for s in inner if s[2] == 'class']
        funcs = [s for s in inner if s[2] in ('function', 'free')]
        if funcs and funcs[0][2] == 'function':
            return '::'.join(namespaces + [funcs[0][3]])
        if classes and (not funcs or classes[0][0] < funcs[0][0]):
            return '::'.join(namespaces + [c[3] for c in classes if not funcs or c[0] < funcs[0][0]])
        return None


def tr_classes(files):
    """Classes with a tr() of their own, and the bases of every class."""
    own, bases = set(), {}
    for path in files:
        if not path.endswith(('.h', '.cpp')):
            continue
        code = blank_comments(open(path, encoding='utf-8', errors='replace').read())
        for m in re.finditer(r'\b(?:class|struct)\s+(?:%s\s+)*(%s)\s*(?:final\s*)?(:[^{;]*)?\{' % (IDENT, IDENT), code):
            name = m.group(1)
            if m.group(2):
                bases[name] = re.findall(r'(?:public|protected|private)?\s*(%s(?:::%s)*)' % (IDENT, IDENT), m.group(2)[1:])
            body = code[m.end():m.end() + 400]
            if re.match(r'\s*(Q_OBJECT|Q_DECLARE_TR_FUNCTIONS)', body):
                own.add(name)
        for m in re.finditer(r'Q_DECLARE_TR_FUNCTIONS\s*\(\s*(%s)' % IDENT, code):
            own.add(m.group(1))
    return own, bases


QT_BASES = {'QObject', 'QWidget', 'QDialog', 'QMainWindow', 'QFrame', 'QLabel', 'QPushButton', 'QToolButton',
            'QLineEdit', 'QTreeWidget', 'QThread', 'QGraphicsScene', 'QGraphicsView', 'QGraphicsObject',
            'QAbstractTableModel', 'QAbstractItemModel', 'QStyledItemDelegate', 'QComboBox', 'QTableView',
            'QTcpSocket', 'QUdpSocket', 'QTcpServer', 'QSystemTrayIcon', 'QProgressBar', 'QTextBrowser',
            'QCheckBox', 'QSpinBox', 'QMenu', 'QAction', 'QTreeWidgetItem'}


def tr_context(cls, own, bases, seen=None):
    """The context a tr() call inside class cls resolves to (its own, or its nearest base's)."""
    short = cls.split('::')[-1]
    if short in own:
        return cls
    seen = seen or set()
    for base in bases.get(short, []):
        b = base.split('::')[-1]
        if b in seen:
            continue
        seen.add(b)
        if b in QT_BASES:
            return b
        found = tr_context(base, own, bases, seen)
        if found:
            return found
    return None


def scan_cpp(path, own, bases, found):
    raw = open(path, encoding='utf-8', errors='replace').read()
    if not re.search(r'\btr\w*\s*\(|translate|QT_TR', raw):
        return
    code = blank_comments(raw)
    bare = blank_strings(code)
    scopes = Scopes(bare)
    assignments = [(m.start(), m.group(1), unescape(m.group(2))) for m in re.finditer(
        r'(%s)\s*(?:\[\s*\])?\s*=\s*(%s)\s*;' % (IDENT, STRING), code)]

    def variable(name, pos):
        # the nearest assignment before the use, else the first one in the file
        before = [v for p, n, v in assignments if n == name and p < pos]
        after = [v for p, n, v in assignments if n == name]
        return before[-1] if before else (after[0] if after else None)
    # File-local wrappers: QString name(... const char *text) { return QCoreApplication::translate(<ctx>, text); }
    wrappers = {}
    for m in re.finditer(r'QString\s+(%s)\s*\(([^()]*const\s+char\s*\*\s*(%s))\s*\)\s*\{\s*return\s+'
                         r'(?:QCoreApplication|QObject)::translate\s*\(([^;]*?),\s*\3\s*\)\s*;' % (IDENT, IDENT), code):
        ctx_expr = m.group(4)
        names = [unescape(s) for s in re.findall(STRING, ctx_expr)]
        names += [variable(v, m.start()) for v in re.findall(IDENT, re.sub(STRING, '', ctx_expr))
                  if variable(v, m.start())]
        wrappers[m.group(1)] = (names, m.start(), m.end())

    def add(ctx, literals, pos):
        line = raw.count('\n', 0, pos) + 1
        found.setdefault((ctx, unescape(literals)), []).append('%s:%d' % (os.path.relpath(path, ROOT), line))

    # Helpers and lambdas that translate a const char * parameter, e.g.
    # makeAction(form, "name", ctx, "text", ...): each call's text argument,
    # in the context its context argument (or the helper's fixed one) names.
    headers = list(re.finditer(r'\b(%s)\s*(?:=\s*\[[^\]]*\]\s*)?\(([^()]*)\)\s*(?:mutable\s*)?(?:->\s*[\w:\s*&<>]+)?\{'
                               % IDENT, bare))
    helpers = {}
    for m in re.finditer(r'(?:QCoreApplication|QObject|QApplication)::translate\s*\(\s*(%s)\s*,\s*(%s)\s*\)'
                         % (IDENT, IDENT), bare):
        ctx_name, text_name = m.group(1), m.group(2)
        for h in reversed([h for h in headers if h.end() <= m.start()]):
            params = [p.strip() for p in h.group(2).split(',')]
            names = [(re.findall(IDENT, re.sub(r'=.*', '', p)) or [''])[-1] for p in params]
            if text_name not in names or not re.search(r'\bconst\s+char\s*\*', params[names.index(text_name)]):
                continue
            if h.group(1) in wrappers or h.group(1) in ('if', 'for', 'while', 'switch', 'return'):
                break
            ctx_at = names.index(ctx_name) if ctx_name in names else None
            fixed = None if ctx_at is not None else variable(ctx_name, m.start())
            helpers.setdefault(h.group(1), (names.index(text_name), ctx_at, fixed, h.start(), h.end()))
            break

    def call_args(open_paren):
        """The arguments of the call whose '(' is at open_paren, as (start, end) spans."""
        spans, depth, start = [], 0, open_paren + 1
        for i in range(open_paren, len(bare)):
            c = bare[i]
            if c in '([{':
                depth += 1
            elif c in ')]}':
                depth -= 1
                if depth == 0:
                    spans.append((start, i))
                    return spans
            elif c == ',' and depth == 1:
                spans.append((start, i))
                start = i + 1
        return []

    for name, (text_at, ctx_at, fixed, start, end) in helpers.items():
        for m in re.finditer(r'(?<![\w.>:])%s\s*\(' % name, bare):
            if start <= m.start() < end:
                continue
            args = [code[a:b].strip() for a, b in call_args(m.end() - 1)]
            if len(args) <= text_at or not re.fullmatch(LITERALS, args[text_at]):
                continue
            if ctx_at is None:
                ctx = fixed
            elif ctx_at < len(args) and re.fullmatch(STRING, args[ctx_at]):
                ctx = unescape(args[ctx_at])
            elif ctx_at < len(args) and re.fullmatch(IDENT, args[ctx_at]):
                ctx = variable(args[ctx_at], m.start())
            else:
                ctx = None
            add(ctx if ctx else '?', args[text_at], m.start())

    for m in re.finditer(r'(?:QCoreApplication|QObject|QApplication)::translate\s*\(\s*(%s|%s)\s*,\s*%s[,)]'
                         % (STRING, IDENT, LITERALS), code):
        ctx = unescape(m.group(1)) if m.group(1).startswith('"') else variable(m.group(1), m.start())
        if ctx is None:
            add('?' + m.group(1), m.group(2), m.start())
        else:
            add(ctx, m.group(2), m.start())
    for m in re.finditer(r'QT_TRANSLATE_NOOP3?\s*\(\s*(%s)\s*,\s*%s[,)]' % (STRING, LITERALS), code):
        add(unescape(m.group(1)), m.group(2), m.start())
    for name, (contexts, start, end) in wrappers.items():
        if name == 'tr':
            continue
        for m in re.finditer(r'(?<![\w.>:])%s\s*\(\s*(?:[^,()"]*,\s*)?%s\)' % (name, LITERALS), code):
            if start <= m.start() < end:
                continue
            for ctx in contexts:
                add(ctx, m.group(1), m.start())
    for m in re.finditer(r'(?<![\w.])((?:%s\s*::\s*)*)(?<!->)\b(tr|trUtf8|QT_TR_NOOP)\s*\(\s*%s[,)]'
                         % (IDENT, LITERALS), code):
        qual, literals = m.group(1), m.group(3)
        if bare[m.start() - 2:m.start()] in ('->', ' .') or bare[m.start() - 1:m.start()] == '.':
            continue
        if qual:
            add(re.sub(r'\s|::$', '', qual), literals, m.start())
            continue
        cls = scopes.context(m.start())
        ctx = tr_context(cls, own, bases) if cls else None
        if 'tr' in wrappers and (ctx is None):
            for c in wrappers['tr'][0]:
                add(c, literals, m.start())
        elif ctx:
            add(ctx, literals, m.start())
        else:
            add('?', literals, m.start())


def scan_ui(path, found):
    root = ET.parse(path).getroot()
    ctx = root.findtext('class')
    for s in root.iter('string'):
        if s.get('notr') == 'true' or not s.text:
            continue
        found.setdefault((ctx, s.text), []).append(os.path.relpath(path, ROOT))


def sources(dirs):
    for d in dirs:
        for base, subdirs, files in os.walk(os.path.join(ROOT, d)):
            subdirs.sort()
            for f in sorted(files):
                if f.endswith(('.cpp', '.h', '.ui')):
                    yield os.path.join(base, f)


def texts(dirs):
    files = list(sources(dirs))
    own, bases = tr_classes(list(sources(OSTREL_DIRS + ['apps'])))
    found = {}
    for path in files:
        if path.endswith('.ui'):
            scan_ui(path, found)
        else:
            scan_cpp(path, own, bases, found)
    return found


def translations(ts):
    done = set()
    # lupdate writes a carriage return as <byte value="xd"/>
    root = ET.fromstring(open(ts, encoding='utf-8').read().replace('<byte value="xd"/>', '&#13;').encode('utf-8'))
    for ctx in root.iter('context'):
        name = ctx.findtext('name')
        for msg in ctx.iter('message'):
            tr = msg.find('translation')
            if tr is None or tr.get('type') in ('unfinished', 'obsolete', 'vanished'):
                continue
            if (tr.text or '').strip() or list(tr):
                done.add((name, msg.findtext('source')))
    return done


def excepted(program, ctx, source):
    if not CJK.search(source):
        return True
    return any(p == program and c in (None, ctx) and (s is None or source in s) for p, c, s, _ in EXCEPTIONS)


def main():
    listing = '--list' in sys.argv
    missing = 0
    for program, dirs, ts in PROGRAMS:
        found = texts(dirs)
        if listing:
            for (ctx, source), where in sorted(found.items()):
                print('%s\t%s\t%s\t%s' % (program, ctx, source.replace('\n', '\\n'), where[0]))
            continue
        done = translations(os.path.join(ROOT, ts)) if ts else set()
        for (ctx, source), where in sorted(found.items()):
            if (ctx, source) in done or excepted(program, ctx, source):
                continue
            missing += 1
            print('%s: %s: no English for [%s] "%s"' % (program, where[0], ctx, source.replace('\n', '\\n')))
    if missing:
        print('trcheck: %d texts without an English translation' % missing)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
