#!/usr/bin/env python3
"""Compiler launcher for clang, which has no -fexec-charset=CP932: a source file with
non-ASCII text in plain string or character literals is compiled from a copy in which
those characters are written as octal escapes of their CP932 bytes (u8 literals stay
UTF-8), with a #line so that names and diagnostics still point at the original."""
import os
import re
import subprocess
import sys

def cp932(ch):
    try:
        return ch.encode('cp932')
    except UnicodeEncodeError:
        out = subprocess.run(['iconv', '-f', 'UTF-8', '-t', 'CP932'], input=ch.encode('utf-8'),
                             capture_output=True, check=True)
        return out.stdout


def rewrite(text):
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith('//', i):
            j = text.find('\n', i)
            j = n if j < 0 else j
            out.append(text[i:j])
            i = j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append(text[i:j])
            i = j
        elif c == 'R' and text.startswith('R"', i) and not (i and (text[i - 1].isalnum() or text[i - 1] == '_')):
            k = text.index('(', i)
            delim = ')' + text[i + 2:k] + '"'
            j = text.index(delim, k) + len(delim)
            out.append(text[i:j])
            i = j
        elif c in '"\'':
            j = i + 1
            while text[j] != c:
                j += 2 if text[j] == '\\' else 1
            body = text[i + 1:j]
            before = text[max(0, i - 3):i]
            plain = not re.search(r'(^|[^A-Za-z0-9_])(u8|u|U|L)$', before)
            if plain and any(ord(ch) > 127 for ch in body):
                body = ''.join(ch if ord(ch) < 128 else ''.join('\\%03o' % b for b in cp932(ch)) for ch in body)
            out.append(c + body + c)
            i = j + 1
        else:
            j = i + 1
            while j < n and text[j] not in '/"\'R':
                j += 1
            out.append(text[i:j])
            i = j
    return ''.join(out)


def main():
    args = sys.argv[1:]
    for k, a in enumerate(args):
        if a.endswith(('.cpp', '.cc', '.c')) and os.path.isfile(a) and k > 0 and args[k - 1] == '-c':
            with open(a, encoding='utf-8') as f:
                text = f.read()
            if all(ord(ch) < 128 for ch in text):
                break
            src = os.path.abspath(a)
            obj = args[args.index('-o') + 1] if '-o' in args else os.path.basename(a) + '.o'
            copy = obj + '.cp932' + os.path.splitext(a)[1]
            with open(copy, 'w', encoding='utf-8') as f:
                f.write('#line 1 "%s"\n' % src)
                f.write(rewrite(text))
            args[k] = copy
            args.append('-iquote' + os.path.dirname(src))
            break
    os.execvp(args[0], args)


if __name__ == '__main__':
    main()
