#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/ (the files are in the
tree; run this again only to change them). Each seed is a small, meaningful input: real
Setup.ini files in the encodings the reader knows, password codings, connection strings of both
forms with quoting. The layout of each target's input is described at the top of its .cpp file."""

import pathlib

HERE = pathlib.Path(__file__).resolve().parent
CORPUS = HERE / "corpus"

NUL = b"\0"
BOM_UTF8 = b"\xef\xbb\xbf"
BOM_UTF16LE = b"\xff\xfe"
BOM_UTF16BE = b"\xfe\xff"


def hex_of(text):
    """The coding Setup.ini holds today: one character, at least two upper-case digits."""
    return "".join(format(ord(c), "02X") for c in text)


def setup_ini(ip, user, password, skin, eol="\r\n"):
    return eol.join(["[Setup]", f"IP={ip}", f"User={user}", f"Password={hex_of(password)}",
                     f"SkinIndex={skin}", ""])


SETTINGS = {
    "utf8-crlf.ini": setup_ini("10.0.0.5", "admin", "abc", 3).encode(),
    "utf8-bom-chinese.ini":
        BOM_UTF8 + setup_ini("db.example:5432", "管理员", "pässwörd", 12).encode(),
    "utf16le-bom.ini": BOM_UTF16LE + setup_ini("(local)", "收银员", "secret", 1).encode("utf-16-le"),
    "utf16be-bom.ini": BOM_UTF16BE + setup_ini("/srv/rating", "op", "pw", 0).encode("utf-16-be"),
    "gb18030.ini": setup_ini("10.0.0.5,5432", "服务员", "ÿÿ", 2).encode("gb18030"),
    "lf-comments-quotes.ini": (
        "; written by hand\n"
        "  [ setup ]  \n"
        " ip = \"10.0.0.7\" \n"
        "user='op'\n"
        ";Password=00\n"
        "password=6A6B\n"
        "SkinIndex=+2\n"
        "\n"
        "[Other]\n"
        "IP=9.9.9.9\n").encode(),
    "duplicates.ini": (
        "IP=before any section\r\n"
        "[Setup]\r\n"
        "IP=first\r\n"
        "ip=second\r\n"
        "User\r\n"
        "=no name\r\n"
        "[Setup]\r\n"
        "Password=616263\r\n").encode(),
    "bad-codings.ini": (
        "[Setup]\r\nIP=db.example\r\nUser=sa\r\nPassword=61G1\r\nSkinIndex=2147483648\r\n"
        "[Odd]\r\nPassword=61626\r\nSkinIndex=0x10\r\n").encode(),
    "long-value.ini": ("[Setup]\r\nIP=" + "x" * 2047 + "yz\r\nUser=sa\r\n").encode(),
    "no-final-break.ini": b"[Setup]\r\nIP=end\r",
    "empty.ini": b"",
}

# section NUL key NUL value NUL file content; without the third NUL there is no file before.
WRITER = {
    "ip-into-utf8.bin": b"Setup" + NUL + b"IP" + NUL + b"db.example" + NUL +
    SETTINGS["utf8-crlf.ini"],
    "user-into-gb18030.bin": b"Setup" + NUL + b"User" + NUL + "收银员".encode() + NUL +
    SETTINGS["gb18030.ini"],
    "password-into-utf16le.bin": b"Setup" + NUL + b"Password" + NUL + hex_of("abc").encode() +
    NUL + SETTINGS["utf16le-bom.ini"],
    "skin-into-utf16be.bin": b"Setup" + NUL + b"SkinIndex" + NUL + b"7" + NUL +
    SETTINGS["utf16be-bom.ini"],
    "new-key-other-case.bin": b"SETUP" + NUL + b" NewKey " + NUL + b"value" + NUL +
    SETTINGS["lf-comments-quotes.ini"],
    "new-section-line-break.bin": b"Other" + NUL + b"Note" + NUL + b"two\r\nlines" + NUL +
    SETTINGS["duplicates.ini"],
    "no-final-break.bin": b"Setup" + NUL + b"User" + NUL + b"op" + NUL +
    SETTINGS["no-final-break.ini"],
    "new-file.bin": b"Setup" + NUL + b"IP" + NUL + b"/srv/rating",
    "empty-file.bin": b"Setup" + NUL + b"IP" + NUL + b"127.0.0.1" + NUL,
}

PASSWORD = {
    "abc.hex": b"616263",
    "lower-case.hex": b"6a6B",
    "latin1-range.hex": hex_of("pässwörd\x00\x7f\x80\xff").encode(),
    "bad-pair.hex": b"61G1",
    "odd.hex": b"61626",
    "latin1-text.txt": "pässwörd".encode("latin-1"),
    "chinese-text.txt": "密码".encode(),
    "empty.hex": b"",
}


def conn_str(password, user, address, database=False):
    return ("Provider=SQLOLEDB.1;Password=" + password + ";Persist Security Info=True;User ID=" +
            user + (";Initial Catalog=score" if database else "") + ";Data Source=" + address)


# The whole input is parsed as a connection string; cut at NUL it is address, login, password,
# port.
CONNSTR = {
    "server-local.txt": conn_str("", "sa", "127.0.0.1").encode(),
    "db-postgres-port.txt": conn_str("secret", "rating", "db.example:5433", True).encode(),
    "db-quoted.txt": conn_str('"a;b"', "'x\"y'", "\" 10.0.0.5,5432 \"", True).encode(),
    "server-doubled-quotes.txt":
        conn_str('"he said ""hi"", it\'s"', "\" op \"", "/srv/rating").encode(),
    "server-ipv6.txt": conn_str("pw", "u", "[::1]:5432").encode(),
    "server-chinese.txt": conn_str("密码", "管理员", "(local)").encode(),
    "parts-postgres.bin": b"db.example" + NUL + b"rating" + NUL + b"p;a\"ss'" + NUL + b"5433",
    "parts-local.bin": b"localhost" + NUL + b"sa" + NUL + NUL,
    "parts-folder.bin": b"/srv/rating/" + NUL + b" op " + NUL + b" pw " + NUL,
    "parts-comma-port.bin": b"10.0.0.5,5432" + NUL + "收银员".encode() + NUL + b"=;'\"" + NUL,
}


def write(target, seeds):
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    for old in folder.iterdir():
        old.unlink()
    for name, content in seeds.items():
        (folder / name).write_bytes(content)


write("settings_reader", SETTINGS)
write("settings_writer", WRITER)
write("password_coding", PASSWORD)
write("connstr", CONNSTR)
