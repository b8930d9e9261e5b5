#!/usr/bin/env python3
"""Writes one public header of the installed libvelloro from its source.

Every include of another public header becomes <velloro/NAME>; the header may include nothing
else of the tree (no runtime, no generated message, no game) nor Boost, protobuf, SDL or OpenGL,
and may not name their types either, not even as a declaration (platform::, google::, boost::).
The comments that describe a declaration become documentation comments, for the manual:
a block of // lines right above a declaration turns into ///, and a comment after a member or
an enumerator on its line into ///<.

  public_header.py SOURCE OUTPUT MAP
MAP lists "source path=public name" lines, the source paths as the tree includes them.
"""
import os
import re
import sys

FOREIGN = re.compile(r'#include <(boost|google|SDL|GL|epoxy|platform|nlohmann)[^>]*>')
FOREIGN_NAME = re.compile(r'\b(platform|google|boost)::')
COMMENT = re.compile(r'^(\s*)//(?!/)( ?)(.*)$')
TRAILING = re.compile(r'^(\s*[^/\s].*?[;,{])(\s+)//(?!/) (.*)$')
SPECIAL_MEMBER = re.compile(r'= delete;|~\w+\(')
NOT_A_DECLARATION = re.compile(r'^\s*($|#|}|namespace\b|(public|private|protected):)')


def rewrite_includes(source, text, mapping):
    for path, name in mapping.items():
        text = text.replace('#include "%s"' % path, '#include <velloro/%s>' % name)
    private = re.search(r'#include "[^"]*"', text)
    if private:
        sys.exit('%s: %s is not a public header of libvelloro' % (source, private.group(0)))
    foreign = FOREIGN.search(text)
    if foreign:
        sys.exit('%s: a public header of libvelloro may not %s' % (source, foreign.group(0)))
    for number, line in enumerate(text.split('\n'), 1):
        named = FOREIGN_NAME.search(line.split('//')[0])
        if named:
            sys.exit('%s:%d: a public header of libvelloro may not name %s' %
                     (source, number, named.group(0)))
    return text


def document(text):
    lines = text.split('\n')
    out = []
    block = []  # the comment lines waiting to see what follows them
    depth_in_body = 0  # braces of function bodies: comments there describe code, not API
    group = None  # index in out of a documented run of declarations, while it may grow
    statements = 0
    for line in lines:
        if group is not None and (COMMENT.match(line) or NOT_A_DECLARATION.match(line) or
                                  SPECIAL_MEMBER.search(line)):
            # A deleted copy or a destructor is not what the comment above it describes.
            group = close_group(out, group, statements)
        if COMMENT.match(line):
            block.append(line)
            continue
        documents = block and not NOT_A_DECLARATION.match(line) and depth_in_body == 0
        if documents:
            # One comment above several declarations describes each of them: a member group
            # hands its first member's documentation to the others.
            group, statements = len(out), 0
        for comment in block:
            indent, space, rest = COMMENT.match(comment).groups()
            out.append('%s///%s%s' % (indent, space, rest) if documents else comment)
        block = []
        trailing = TRAILING.match(line)
        if trailing and depth_in_body == 0 and not line.rstrip().endswith('{'):
            line = '%s%s///< %s' % trailing.groups()
        out.append(line)
        depth_in_body = max(0, depth_in_body + body_braces(line))
        if group is not None and depth_in_body == 0 and line.split('//')[0].rstrip().endswith((';', '}')):
            statements += 1
            if not function_seen(out[group:]):
                # Fields and names each say what they are: a comment above a run of them is the
                # first one's own.
                group = None
    close_group(out, group, statements)
    out.extend(block)
    return '\n'.join(out)


def function_seen(statement_lines):
    """Whether the last declaration of a run (its lines since the previous one) is a function."""
    code = []
    for line in reversed(statement_lines[:-1]):
        stripped = line.split('//')[0].rstrip()
        if stripped.endswith((';', '}')) or line.lstrip().startswith('///'):
            break
        code.append(stripped)
    code.append(statement_lines[-1].split('//')[0])
    return '(' in ''.join(code)


def close_group(out, group, statements):
    if group is not None and statements > 1:
        indent = re.match(r'^(\s*)', out[group]).group(1)
        out.insert(group, indent + '///@{')
        out.append(indent + '///@}')
    return None


def body_braces(line):
    """The change in the depth of function bodies that this line makes."""
    code = line.split('//')[0]
    opens, closes = code.count('{'), code.count('}')
    # Class, struct, enum and namespace braces hold declarations; so does an initialiser list.
    if re.match(r'^\s*(class|struct|enum|union|namespace)\b', code) or re.search(r'=\s*\{', code):
        return -closes if opens == 0 else 0
    return opens - closes


def main():
    source, output, map_file = sys.argv[1:4]
    with open(map_file) as f:
        mapping = dict(line.strip().split('=', 1) for line in f if '=' in line)
    with open(source) as f:
        text = f.read()
    text = document(rewrite_includes(source, text, mapping))
    if os.path.exists(output):
        with open(output) as f:
            if f.read() == text:
                return
    os.makedirs(os.path.dirname(output), exist_ok=True)
    with open(output + '.new', 'w') as f:
        f.write(text)
    os.replace(output + '.new', output)


if __name__ == '__main__':
    main()
