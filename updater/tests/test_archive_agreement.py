"""The native `Updater._intact` agrees with a plain-Python one built on zipfile
(corvane_testing.reference_intact).

Each case is a seeded random archive (odd names, flags, extras, ZIP64,
duplicates, damage) and a folder installed from it, sometimes altered. Both
implementations must give the same answer, or raise the same exception class.
"""

import dataclasses
import io
import os
import random
import struct
import warnings
import zipfile
import zlib
from pathlib import Path, PurePosixPath

import pytest

import tavo_updater
from corvane_testing.reference_intact import intact as reference_intact

# --- Random archives ---------------------------------------------------------------------------

NAME_PARTS = [
    b"a", b"pkg", b"main.py", b"x\\y", b".", b"..", b"", b"__pycache__", b".bad", b".verified",
    b"caf\x82", b"\x80\xff\xfe", "é".encode(), "ü/ß".encode(), b"a\x00b", b"a\x00\xff", b"bundle.json",
    b" spaced ", b"\xed\xa0\x80", b"\xc3",
]


def random_name(rng: random.Random) -> bytes:
    parts = [rng.choice(NAME_PARTS) for _ in range(rng.randint(1, 3))]
    name = rng.choice([b"/", b"//"]).join(parts)
    prefix = rng.choice([b"", b"", b"", b"./", b"/", b"//", b"///"])
    suffix = rng.choice([b"", b"", b"", b"", b"/"])
    return prefix + name + suffix


def random_content(rng: random.Random) -> bytes:
    size = rng.choice([0, 1, rng.randint(2, 200), rng.randint(200, 5000), rng.randint(5000, 70000)])
    if rng.random() < 0.5:
        return rng.randbytes(size)
    words = [b"def", b"return", b"import", b"self", b"(", b")", b":", b"\n", b"    ", b"page", b"x"]
    text = b" ".join(rng.choice(words) for _ in range(size // 3 + 1))
    return text[:size]


def deflated(content: bytes) -> bytes:
    compressor = zlib.compressobj(6, zlib.DEFLATED, -15)
    return compressor.compress(content) + compressor.flush()


@dataclasses.dataclass
class Member:
    name: bytes
    content: bytes
    method: int = 8
    flags: int = 0
    local_flags: int = 0
    local_name: bytes | None = None   # the central name unless set
    zip64: bool = False               # sizes and offset in a ZIP64 extra field
    extract_version: int = 20
    extra: bytes = b""
    data: bytes | None = None         # the stored bytes, when not the content encoded by `method`
    content_size: int | None = None   # the central directory's value, when not the content's length
    compress_size: int | None = None  # the central directory's value, when not the data's length
    header_offset: int | None = None  # the central directory's value, when not the header's place


def random_member(rng: random.Random, names: list) -> Member:
    name = rng.choice(names) if names and rng.random() < 0.15 else random_name(rng)
    member = Member(name, b"" if name.endswith(b"/") and rng.random() < 0.8 else random_content(rng))
    member.method = rng.choice([0, 8, 8, 8]) if rng.random() > 0.02 else rng.choice([99, 1])
    if rng.random() < 0.3:
        member.flags |= 0x800
        if rng.random() < 0.85:
            # Mostly names a writer would flag: valid UTF-8.
            member.name = member.name.decode("cp437").encode("utf-8")
    if rng.random() < 0.05:
        member.flags |= rng.choice([0x1, 0x8, 0x20, 0x40])
    member.local_flags = member.flags ^ (0x800 if rng.random() < 0.05 else 0)
    member.local_name = member.name if rng.random() > 0.03 else member.name + b"x"
    member.zip64 = rng.random() < 0.15
    member.extract_version = 20 if rng.random() > 0.02 else rng.choice([63, 64, 255])
    member.extra = b"" if rng.random() > 0.05 else struct.pack("<HH", 0x5455, 1) + b"\x01"
    return member


def build_archive(members: list, zip64_records: bool = False,
                  comment: bytes = b"", prepended: bytes = b"") -> bytes:
    body = bytearray()
    directory = bytearray()
    for member in members:
        data = deflated(member.content) if member.method == 8 else member.content
        data = data if member.data is None else member.data
        content_size = len(member.content) if member.content_size is None else member.content_size
        crc = zlib.crc32(member.content)
        local_name = member.name if member.local_name is None else member.local_name
        offset = len(body) if member.header_offset is None else member.header_offset
        compress_size = len(data) if member.compress_size is None else member.compress_size
        body += struct.pack("<4s2B4HL2L2H", b"PK\x03\x04", member.extract_version, 0, member.local_flags,
                            member.method, 0, 0x21, crc, len(data), len(member.content), len(local_name), 0)
        body += local_name + data
        extra = member.extra
        sizes = (compress_size, content_size, offset)
        if member.zip64:
            extra = struct.pack("<HHQQQ", 1, 24, content_size, compress_size, offset) + extra
            sizes = (0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF)
        directory += struct.pack("<4s4B4HL2L5H2L", b"PK\x01\x02", 20, 3, member.extract_version, 0,
                                 member.flags, member.method, 0, 0x21, crc, sizes[0], sizes[1],
                                 len(member.name), len(extra), 0, 0, 0, 0, sizes[2])
        directory += member.name + extra
    directory_offset = len(body)
    body += directory
    if zip64_records:
        record_offset = len(body)
        body += struct.pack("<4sQ2H2L4Q", b"PK\x06\x06", 44, 45, 45, 0, 0, len(members), len(members),
                            len(directory), directory_offset)
        body += struct.pack("<4sLQL", b"PK\x06\x07", 0, record_offset, 1)
    counts = 0xFFFF if zip64_records else len(members) & 0xFFFF
    body += struct.pack("<4s4H2LH", b"PK\x05\x06", 0, 0, counts, counts,
                        0xFFFFFFFF if zip64_records else len(directory),
                        0xFFFFFFFF if zip64_records else directory_offset, len(comment))
    body += comment
    return prepended + bytes(body)


def zipfile_archive(rng: random.Random) -> bytes:
    """An archive written by zipfile itself, ZIP64 forced on some members."""
    buffer = io.BytesIO()
    compression = rng.choice([zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED])
    with warnings.catch_warnings(), zipfile.ZipFile(buffer, "w", compression=compression) as out:
        warnings.simplefilter("ignore")  # duplicate names are wanted
        for _ in range(rng.randint(0, 6)):
            name = random_name(rng).replace(b"\x00", b"").decode("utf-8", "replace") or "n"
            if name.endswith("/"):
                out.writestr(name, b"")
                continue
            with out.open(name, "w", force_zip64=rng.random() < 0.5) as member:
                member.write(random_content(rng))
        if rng.random() < 0.3:
            out.comment = b"signed bundle"
    return buffer.getvalue()


def damaged(rng: random.Random, archive: bytes) -> bytes:
    kind = rng.random()
    if kind < 0.45 or not archive:
        return archive
    data = bytearray(archive)
    if kind < 0.6:
        return bytes(data[: rng.randrange(len(data))])
    if kind < 0.7:
        # Shift the directory offset the end record gives: members move.
        end = data.rfind(b"PK\x05\x06")
        if end >= 0 and end + 20 <= len(data):
            (offset,) = struct.unpack_from("<L", data, end + 16)
            struct.pack_into("<L", data, end + 16, (offset + rng.randint(-64, 64)) & 0xFFFFFFFF)
        return bytes(data)
    if kind < 0.85:
        for _ in range(rng.randint(1, 3)):
            data[rng.randrange(len(data))] ^= 1 << rng.randrange(8)
        return bytes(data)
    # Overwrite a CRC field of some header.
    positions = [i for i in range(len(data) - 4) if data[i : i + 4] in (b"PK\x03\x04", b"PK\x01\x02")]
    if positions:
        start = rng.choice(positions)
        field = start + (14 if data[start + 2] == 3 else 16)
        data[field : field + 4] = rng.randbytes(4)
    return bytes(data)


# --- Folders installed from an archive ----------------------------------------------------------


def install(folder: Path, archive: bytes) -> None:
    """Writes what the archive holds, as far as the bytes can be read and placed."""
    folder.mkdir()
    try:
        with zipfile.ZipFile(io.BytesIO(archive)) as bundle:
            for info in bundle.infolist():
                key = PurePosixPath(info.filename)
                if info.filename.endswith("/") or key.is_absolute() or ".." in key.parts or str(key) == ".":
                    continue
                try:
                    target = folder / key
                    target.parent.mkdir(parents=True, exist_ok=True)
                    target.write_bytes(bundle.read(info))
                except Exception:  # an unreadable or unplaceable member is simply not installed
                    continue
    except Exception:  # an archive zipfile cannot open installs nothing
        pass


def alter(rng: random.Random, folder: Path) -> None:
    """Changes the folder the way time, the app or an attacker might; a change
    the folder's own entries are in the way of is left out."""
    try:
        _alter(rng, folder)
    except OSError:
        pass


def _alter(rng: random.Random, folder: Path) -> None:
    files = sorted(path for path in folder.rglob("*") if path.is_file() and not path.is_symlink())
    choice = rng.random()
    if choice < 0.5:
        return
    if choice < 0.58:
        (folder / "extra.log").write_bytes(b"log")
    elif choice < 0.64 and files:
        rng.choice(files).unlink()
    elif choice < 0.72 and files:
        victim = rng.choice(files)
        content = victim.read_bytes()
        victim.write_bytes(content[:-1] + bytes([(content[-1] + 1) % 256]) if content else b"new")
    elif choice < 0.78:
        (folder / "pkg" / "__pycache__").mkdir(parents=True, exist_ok=True)
        (folder / "pkg" / "__pycache__" / "m.pyc").write_bytes(b"cache")
    elif choice < 0.84:
        (folder / ".bad").mkdir(exist_ok=True)
        (folder / ".bad" / "note").write_text("startup failed\n")
        (folder / ".verified").write_text("{}")
    elif choice < 0.9 and files:
        victim = rng.choice(files)
        content = victim.read_bytes()
        victim.unlink()
        (folder / "moved").write_bytes(content)
        victim.symlink_to(folder / "moved")
    elif choice < 0.95:
        (folder / "empty" / "deeper").mkdir(parents=True, exist_ok=True)
    else:
        os.mkfifo(folder / "pipe")


# --- The comparison -----------------------------------------------------------------------------


def outcome(check, folder: Path, archive: bytes):
    try:
        return ("answer", check(folder, archive))
    except Exception as error:  # every failure class is compared, none is expected in particular
        return ("raises", type(error))


def random_case(rng: random.Random):
    if rng.random() < 0.2:
        return zipfile_archive(rng)
    members = []
    for _ in range(rng.randint(0, 7)):
        members.append(random_member(rng, [member.name for member in members]))
    return build_archive(
        members,
        zip64_records=rng.random() < 0.15,
        comment=b"" if rng.random() < 0.8 else rng.choice([b"release", rng.randbytes(rng.randint(1, 300))]),
        prepended=b"" if rng.random() < 0.85 else rng.randbytes(rng.randint(1, 2000)),
    )


def handmade_cases():
    """Faults that random bytes reach too rarely."""
    text = b"print('hi')\n" * 50
    yield "member data running past the end of the archive", build_archive([
        Member(b"a", b"x" * 10000, method=0, data=b"xx", compress_size=20000),
        Member(b"later/", b"", header_offset=90000),
    ])
    yield "header offset beyond any file position", build_archive([
        Member(b"a", text, zip64=True, header_offset=2**63)])
    yield "header offset just within file positions", build_archive([
        Member(b"a", text, zip64=True, header_offset=2**63 - 1)])
    yield "encrypted member with an empty name", build_archive([Member(b"", text, flags=0x1)])
    yield "data after the end of the deflate stream", build_archive([
        Member(b"a", text, data=deflated(text) + b"trailing", compress_size=len(deflated(text)) + 8)])
    yield "recorded size shorter than the content", build_archive([Member(b"a", text, content_size=7)])
    yield "zero recorded size with data", build_archive([Member(b"a", b"", data=deflated(text))])
    yield "directory offset pointing past the directory", build_archive([Member(b"a", text)])[:-6] + \
        struct.pack("<L", 0x7FFFFFFF) + b"\x00\x00"
    yield "ZIP64 end records", build_archive([Member(b"a", text), Member(b"b/", b"")], zip64_records=True)
    yield "comment holding an end record", build_archive(
        [Member(b"a", text)], comment=b"PK\x05\x06" + bytes(18))


@pytest.mark.parametrize("label, archive", list(handmade_cases()), ids=[label for label, _ in handmade_cases()])
def test_native_and_reference_agree_on_handmade_archives(tmp_path, label, archive):
    install(tmp_path / "folder", archive)
    expected = outcome(reference_intact, tmp_path / "folder", archive)
    assert outcome(tavo_updater.Updater._intact, tmp_path / "folder", archive) == expected


FUZZ_CORPUS = Path(__file__).resolve().parents[2] / "fuzz" / "corpora" / "zip_archive"


def fuzz_corpus():
    return sorted(path for path in FUZZ_CORPUS.iterdir() if path.is_file())


def test_the_fuzz_corpus_is_there():
    assert len(fuzz_corpus()) >= 10


@pytest.mark.parametrize("input_file", fuzz_corpus(), ids=lambda path: path.name)
def test_native_and_reference_agree_on_the_fuzz_corpus(tmp_path, input_file):
    """Every archive the fuzzer kept, with the folder it installs: the same answer or the same
    exception class."""
    archive = input_file.read_bytes()
    install(tmp_path / "folder", archive)
    expected = outcome(reference_intact, tmp_path / "folder", archive)
    assert outcome(tavo_updater.Updater._intact, tmp_path / "folder", archive) == expected


BATCHES = 40
CASES_PER_BATCH = 40


@pytest.mark.parametrize("batch", range(BATCHES))
def test_native_and_reference_agree(tmp_path, batch):
    for case in range(CASES_PER_BATCH):
        seed = batch * CASES_PER_BATCH + case
        rng = random.Random(seed)
        intact_archive = random_case(rng)
        folder = tmp_path / f"case-{seed}"
        install(folder, intact_archive)
        alter(rng, folder)
        archive = damaged(rng, intact_archive)

        expected = outcome(reference_intact, folder, archive)
        actual = outcome(tavo_updater.Updater._intact, folder, archive)
        assert actual == expected, f"seed {seed}: archive {archive.hex()}"


def test_the_cases_cover_both_answers_and_the_usual_faults(tmp_path):
    """Guards the generator: a drift that makes every case fail the same way would hide bugs."""
    seen = set()
    for seed in range(BATCHES * CASES_PER_BATCH):
        rng = random.Random(seed)
        intact_archive = random_case(rng)
        folder = tmp_path / f"case-{seed}"
        install(folder, intact_archive)
        alter(rng, folder)
        seen.add(outcome(reference_intact, folder, damaged(rng, intact_archive)))
    for wanted in [("answer", True), ("answer", False), ("raises", zipfile.BadZipFile),
                   ("raises", UnicodeDecodeError), ("raises", NotImplementedError), ("raises", zlib.error),
                   ("raises", ValueError), ("raises", RuntimeError)]:
        assert wanted in seen
