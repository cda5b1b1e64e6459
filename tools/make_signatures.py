#!/usr/bin/env python3
"""Writes resources/Signatures.reg, the default signature set, from the table below.

Each record: id, group, title, extensions, prefix, default size (KB), patterns, and optional flags.
Patterns use the program's own pattern text: comma-separated "offset=value" items where a value is
'text' (no blank, comma, quote or backslash inside), $hex, xhex or #decimal.
Sizes: a scan find is sized up to the next find; DefaultSize is the typical size the user can pick
instead. The scan reads a size from the header only for BMP (503), AVI (502) and compound
documents (100), and moves an ISO 9660 find (504) back to its volume's start.
Run:  python3 tools/make_signatures.py [OUT]  (from the repository root; OUT defaults to
resources/Signatures.reg, and tests/scripts/signature_set_current.sh checks that it is current).

Known limits (a sector is tested on its own, against fixed bytes at fixed places):
- Finds inside a file. A pattern that is also an inner part of other formats is found wherever a
  tool happens to put that part on a sector boundary, and the find then cuts the file before it:
  the QuickTime record's 'moov' stamp (86) at the 'moov' box of any ISO base media file (MP4, M4A,
  MOV, 3GP, HEIF, AVIF, CR3) that starts on a sector, which muxers writing it last place anywhere;
  the JPEG 2000 codestream (121) at a JP2 file's codestream; the frame-first MP3 records (125, 129, 130) at
  the first frame after an ID3 tag padded to a sector; the TAR record (113) at every member of an
  archive (each header lies on a 512-byte boundary); and any format stored whole inside a tar
  archive or a disc image, found as a file of its own (which, there, is what a user wants).
- Formats no sector tells apart: NEF, ARW, DNG, PEF and SR2 begin as plain TIFF files and are found
  as TIFF (55); a CR2 file is found by both its own record and TIFF's.
- No pointers are followed: a Windows program whose PE header lies past the first sector or off a
  multiple of 8 is missed, and so are DOS-only programs.
- MP3 files that start with a frame are found by their Xing, Info or VBRI tag, or else by a first
  frame whose main data starts in it (offset 0): a bare frame header is in every frame of every
  MP3 file. A cut stream, whose first frame takes data from frames that are gone, is missed; an
  inner frame that starts on a sector with an empty bit reservoir (silence, a simple tone) is found
  as a file of its own and cuts the file before it.
- Text formats are compared byte for byte at the file's start: HTML that begins with a comment,
  blank lines or other capitals, and XML without its declaration (SVG, plists) are missed, and
  XHTML that has one is found as XML. Old V7 tar archives have no magic and are missed.
"""
import os
import sys

PK = "0=$50,1=$4B,2=$03,3=$04"
RIFF = "0='RIFF'"
FTYP = "4='ftyp'"
EBML = "0=$1A,1=$45,2=$DF,3=$A3"

def brands(*names):
    """ftyp major brands; a trailing blank is written as $20."""
    out = []
    for b in names:
        text = b.rstrip(" ")
        item = FTYP + ",8='%s'" % text
        for i in range(len(text), 4):
            item += ",%d=$20" % (8 + i)
        out.append(item)
    return out

def zip_first_chars():
    """A ZIP archive's first member name starts at byte 30. Office Open XML starts with '[' and the
    OpenDocument and EPUB 'mimetype' member with a stored 'm', so those are left to their own
    records: every other printable first character, and 'm' when it is deflated."""
    out = []
    for c in range(0x21, 0x7F):
        if chr(c) in "[m":
            continue
        out.append(PK + ",30=$%02X" % c)
    out.append(PK + ",8=$08,9=$00,30=$6D")
    return out

def odf(mime):
    return [PK + ",8=$00,9=$00,26=$08,27=$00,30='mimetype',38='%s'" % mime]

def pe_headers():
    """A Windows program begins "MZ" and keeps the offset of its "PE\\0\\0" header at byte 60. A
    masked compare cannot follow that offset, so each offset a linker writes (a multiple of 8,
    from right after the DOS header to the last that fits in the first sector) is a stamp."""
    out = []
    for at in range(0x40, 0x1F9, 8):
        out.append("0='MZ',60=$%02X,61=$%02X,62=$00,63=$00,%d='PE',%d=$00,%d=$00" % (at & 0xFF, at >> 8, at, at + 2, at + 3))
    return out

def elf_headers():
    """ELF identification: 32- or 64-bit, either byte order, version 1 (also in e_version at 20)."""
    out = []
    for cls in (1, 2):
        out.append("0=$7F,1='ELF',4=$%02X,5=$01,6=$01,20=$01,21=$00,22=$00,23=$00" % cls)
        out.append("0=$7F,1='ELF',4=$%02X,5=$02,6=$01,20=$00,21=$00,22=$00,23=$01" % cls)
    return out

def mp3_frames(version):
    """An MP3 stream without an ID3 tag starts with a layer III frame header (sync, version,
    layer: FB MPEG-1, F3 MPEG-2, E3 MPEG-2.5, one record each) whose first frame holds the
    encoder's Xing/Info tag (LAME, FFmpeg) or Fraunhofer's VBRI tag right after the side
    information; that place depends on the version and on mono or stereo. A stream written
    without such a tag is told by its first frame alone: a header with a valid bitrate and
    sample rate (byte 2 exact) whose side information starts with a main-data offset of 0
    (byte 4), as a stream's first frame must, since no earlier frame holds its data. Four bytes
    fixed: about 0.0005 finds per GiB of random sectors for each of these 84 stamps, 0.04 for
    the record. MPEG-1 also has byte 5 zero (the offset's last bit, the private bits, and the
    first channel's scale-factor sharing, which a first frame over the encoder's silent lead-in
    does not use), so its record, the one most files use, finds 256 times fewer. A bare frame
    header is not enough: every frame of every MP3 file has one."""
    out = []
    for at in {"FB": (36, 21)}.get(version, (21, 13)):
        for tag in ("Xing", "Info"):
            out.append("0=$FF,1=$%s,%d='%s'" % (version, at, tag))
    out.append("0=$FF,1=$%s,36='VBRI'" % version)
    side = ",5=$00" if version == "FB" else ""
    out += ["0=$FF,1=$%s,2=$%02X,4=$00%s" % (version, bitrate << 4 | rate << 2 | padding << 1, side)
            for bitrate in range(1, 15) for rate in range(3) for padding in range(2)]
    return out

BOM = "0=$EF,1=$BB,2=$BF"

def text_starts(starts):
    """Text that may follow a UTF-8 byte-order mark: each start plain and after the mark."""
    out = []
    for items in starts:
        out.append(",".join("%d=%s" % (at, v) for at, v in items))
        out.append(BOM + "," + ",".join("%d=%s" % (at + 3, v) for at, v in items))
    return out

def html_starts():
    starts = []
    for doctype in ("DOCTYPE", "doctype"):
        for html in ("html", "HTML"):
            if doctype == "doctype" and html == "HTML":
                continue
            starts.append([(0, "'<!%s'" % doctype), (9, "$20"), (10, "'%s'" % html)])
    for html in ("html", "HTML"):
        starts.append([(0, "'<%s>'" % html)])
        starts.append([(0, "'<%s'" % html), (5, "$20")])
    return text_starts(starts)

def xml_starts():
    out = text_starts([[(0, "'<?xml'"), (5, "$20"), (6, "'version='")]])
    utf16 = "<?xml version="
    out.append("0=$FF,1=$FE," + ",".join("%d=$%02X,%d=$00" % (2 + 2 * i, ord(c), 3 + 2 * i) for i, c in enumerate(utf16)))
    out.append("0=$FE,1=$FF," + ",".join("%d=$00,%d=$%02X" % (2 + 2 * i, 3 + 2 * i, ord(c)) for i, c in enumerate(utf16)))
    return out

def icon_directories():
    """An icon file: reserved 0, type 1, image count n, then n 16-byte entries whose first image
    starts right after them (offset 6 + 16n at byte 18); planes and bit-count high bytes 0."""
    return ["0=$00,1=$00,2=$01,3=$00,4=$%02X,5=$00,9=$00,11=$00,13=$00,18=$%02X,19=$00,20=$00,21=$00" % (n, 6 + 16 * n)
            for n in range(1, 16)]

BOOT_END = "510=$55,511=$AA"
SYS = dict(show=0)

RECORDS = [
    # System records: boot sectors become found partitions, the other two go to the file-system reader.
    (1, "Unknown", "FAT12 boot sector", "", "fat12", 1, ["0=$EB,2=$90,54='FAT12'," + BOOT_END], SYS),
    (4, "Unknown", "FAT16 boot sector", "", "fat16", 1, ["0=$EB,2=$90,54='FAT16'," + BOOT_END], SYS),
    (7, "Unknown", "NTFS boot sector", "", "ntfs", 1,
     ["0=$EB,1=$52,2=$90,3='NTFS',7=$20,8=$20,9=$20,10=$20," + BOOT_END], SYS),
    (11, "Unknown", "FAT32 boot sector", "", "fat32", 1, ["0=$EB,2=$90,82='FAT32'," + BOOT_END], SYS),
    (24, "Unknown", "NTFS file record", "", "mft", 1, ["0='FILE0'", "0='FILE*'"], SYS),
    (25, "Unknown", "FAT directory cluster", "", "dir", 4,
     ["0=$2E," + ",".join("%d=$20" % i for i in range(1, 11)) + ",11=$10,32=$2E,33=$2E,"
      + ",".join("%d=$20" % i for i in range(34, 43)) + ",43=$10"], SYS),

    # Pictures.
    (30, "Pictures", "JPEG image", "jpg;jpeg;jpe;jfif", "image", 8192,
     ["0=$FF,1=$D8,2=$FF,3=$%s" % b for b in ("E0", "E1", "E2", "E8", "DB", "C0", "C4", "EE", "ED", "FE")]),
    (31, "Pictures", "PNG image", "png", "image", 8192, ["0=$89,1='PNG',4=$0D,5=$0A,6=$1A,7=$0A"]),
    (32, "Pictures", "GIF image", "gif", "image", 4096, ["0='GIF87a'", "0='GIF89a'"]),
    (503, "Pictures", "Windows bitmap", "bmp;dib", "image", 32768,
     ["0='BM',6=$00,7=$00,8=$00,9=$00,14=$%s,15=$00,16=$00,17=$00" % h for h in ("0C", "28", "38", "40", "6C", "7C")]),
    (34, "Pictures", "Adobe Photoshop image", "psd;psb", "image", 262144, ["0='8BPS',4=$00,5=$01", "0='8BPS',4=$00,5=$02"]),
    (35, "Pictures", "HEIF image", "heic;heif;hif", "image", 16384,
     brands("heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1")),
    (36, "Pictures", "WebP image", "webp", "image", 8192, [RIFF + ",8='WEBPVP8'"]),
    (120, "Pictures", "JPEG 2000 image", "jp2;jpx;jpf;jpm;mj2", "image", 8192,
     ["0=$00,1=$00,2=$00,3=$0C,4='jP',6=$20,7=$20,8=$0D,9=$0A,10=$87,11=$0A"]),
    # A bare codestream: SOC and SIZ markers, then the SIZ length for one to four components.
    (121, "Pictures", "JPEG 2000 codestream", "j2k;j2c;jpc", "image", 8192,
     ["0=$FF,1=$4F,2=$FF,3=$51,4=$00,5=$%02X" % (38 + 3 * c) for c in (1, 2, 3, 4)]),
    (122, "Pictures", "Windows icon", "ico", "image", 64, icon_directories()),
    (123, "Pictures", "AVIF image", "avif;avifs", "image", 4096, brands("avif", "avis")),

    # Camera raw. NEF, ARW, DNG, PEF and SR2 begin with a plain TIFF header, so no sector tells
    # them from a TIFF: they carry no patterns and are found by the TIFF record (55).
    (40, "Camera RAW", "Canon raw image (CR2)", "cr2", "raw", 65536,
     ["0='II',2=$2A,3=$00,4=$10,5=$00,6=$00,7=$00,8='CR',10=$02"]),
    (41, "Camera RAW", "Canon raw image (CR3)", "cr3", "raw", 65536, brands("crx ")),
    (42, "Camera RAW", "Canon raw image (CRW)", "crw", "raw", 32768, ["0='II',2=$1A,3=$00,4=$00,5=$00,6='HEAPCCDR'"]),
    (43, "Camera RAW", "Nikon raw image (NEF)", "nef;nrw", "raw", 65536, []),
    (44, "Camera RAW", "Sony raw image (ARW)", "arw", "raw", 65536, []),
    (45, "Camera RAW", "Digital negative (DNG)", "dng", "raw", 65536, []),
    (46, "Camera RAW", "Olympus raw image (ORF)", "orf", "raw", 65536, ["0='IIRO'", "0='IIRS'", "0='MMOR'"]),
    (47, "Camera RAW", "Panasonic raw image (RW2)", "rw2;rwl", "raw", 65536, ["0='IIU',3=$00"]),
    (48, "Camera RAW", "Fujifilm raw image (RAF)", "raf", "raw", 65536, ["0='FUJIFILMCCD-RAW'"]),
    (49, "Camera RAW", "Pentax raw image (PEF)", "pef", "raw", 65536, []),
    (50, "Camera RAW", "Sony raw image (SR2)", "sr2;srf", "raw", 65536, []),
    (51, "Camera RAW", "Minolta raw image (MRW)", "mrw", "raw", 32768, ["0=$00,1='MRM'"]),
    (52, "Camera RAW", "Sigma raw image (X3F)", "x3f", "raw", 65536, ["0='FOVb'"]),
    (55, "Pictures", "TIFF image", "tif;tiff", "image", 65536,
     ["0='II',2=$2A,3=$00", "0='MM',2=$00,3=$2A", "0='II',2=$2B,3=$00,4=$08,5=$00"]),

    # Documents.
    (60, "Documents", "PDF document", "pdf", "document", 32768, ["0='%PDF-'"]),
    (61, "Documents", "Rich Text document", "rtf", "document", 8192, ["0='{',1=$5C,2='rtf'"]),
    (62, "Documents", "Office Open XML document", "docx;xlsx;pptx;docm;xlsm;pptm", "document", 16384,
     [PK + ",30='[Content_Types].xml'"]),
    (63, "Documents", "OpenDocument text", "odt;ott", "document", 16384, odf("application/vnd.oasis.opendocument.text")),
    (64, "Documents", "OpenDocument spreadsheet", "ods;ots", "document", 16384,
     odf("application/vnd.oasis.opendocument.spreadsheet")),
    (65, "Documents", "OpenDocument presentation", "odp;otp", "document", 32768,
     odf("application/vnd.oasis.opendocument.presentation")),
    (66, "Documents", "EPUB book", "epub", "book", 16384, odf("application/epub+zip")),
    (100, "Documents", "Compound document", "ole;cfb", "document", 16384, ["0=$D0,1=$CF,2=$11,3=$E0,4=$A1,5=$B1,6=$1A,7=$E1"]),
    (115, "Documents", "SQLite database", "sqlite;db;sqlite3;db3", "database", 16384,
     ["0='SQLite',6=$20,7='format',13=$20,14='3',15=$00,18=$%02X,19=$%02X,21=$40,22=$20,23=$20" % (v, v) for v in (1, 2)]),
    (116, "Documents", "HTML document", "html;htm;xhtml", "document", 256, html_starts()),
    (117, "Documents", "XML document", "xml;svg;xsl;plist", "document", 256, xml_starts()),
    (118, "Documents", "PostScript document", "ps;eps", "document", 4096, ["0='%!PS-Adobe-'"]),
    (119, "Documents", "DjVu document", "djvu;djv", "book", 16384, ["0='AT&TFORM',12='DJVU'", "0='AT&TFORM',12='DJVM'"]),
    (101, "Documents", "Microsoft Excel workbook", "xls;xlt", "document", 16384, []),
    (104, "Documents", "Microsoft Publisher document", "pub", "document", 16384, []),
    (105, "Documents", "Microsoft PowerPoint presentation", "ppt;pps;pot", "document", 32768, []),
    (106, "Documents", "Microsoft Project plan", "mpp", "document", 16384, []),
    (107, "Documents", "Microsoft Visio drawing", "vsd;vss", "document", 16384, []),
    (109, "Documents", "Microsoft Word document", "doc;dot", "document", 16384, []),
    (500, "Documents", "Flash source", "fla", "flash", 32768, []),
    (501, "Documents", "3D scene", "max", "scene", 65536, []),
    (520, "Documents", "Compound document with view styles", "cfb", "document", 16384, []),
    (521, "Documents", "Hangul document", "hwp", "document", 16384, []),

    # Archives.
    (70, "Archives", "ZIP archive", "zip;jar;apk", "archive", 1048576, zip_first_chars()),
    (71, "Archives", "RAR archive", "rar", "archive", 1048576,
     ["0='Rar!',4=$1A,5=$07,6=$00", "0='Rar!',4=$1A,5=$07,6=$01,7=$00"]),
    (72, "Archives", "7-Zip archive", "7z", "archive", 1048576, ["0='7z',2=$BC,3=$AF,4=$27,5=$1C"]),
    (73, "Archives", "GZIP archive", "gz;tgz", "archive", 1048576, ["0=$1F,1=$8B,2=$08"]),
    (74, "Archives", "BZIP2 archive", "bz2;tbz2", "archive", 1048576,
     ["0='BZh',4=$31,5=$41,6=$59,7=$26,8=$53,9=$59", "0='BZh',4=$17,5=$72,6=$45,7=$38,8=$50,9=$90"]),
    (75, "Archives", "XZ archive", "xz;txz", "archive", 1048576, ["0=$FD,1='7zXZ',6=$00"]),
    (76, "Archives", "Cabinet archive", "cab", "archive", 1048576, ["0='MSCF',4=$00,5=$00,6=$00,7=$00"]),
    (504, "Archives", "CD/DVD image (ISO 9660)", "iso", "disc", 4194303, ["0=$01,1='CD001',6=$01"]),
    # POSIX and GNU tar: the magic of the first member's header at 257.
    (113, "Archives", "TAR archive", "tar", "archive", 1048576,
     ["257='ustar',262=$00,263='00'", "257='ustar',262=$20,263=$20,264=$00"]),
    (114, "Archives", "Zstandard archive", "zst;tzst", "archive", 1048576, ["0=$28,1=$B5,2=$2F,3=$FD"]),

    # Programs.
    (110, "Programs", "Windows program", "exe;dll;sys;ocx;cpl;scr;efi", "program", 4096, pe_headers()),
    (111, "Programs", "ELF program", "elf;so;o;ko", "program", 4096, elf_headers()),
    (112, "Programs", "Debian package", "deb;udeb", "package", 16384, ["0='!<arch>',7=$0A,8='debian-binary'"]),

    # Audio.
    (80, "Audio", "MP3 audio with ID3 tag", "mp3", "audio", 16384,
     ["0='ID3',3=$%02X,4=$00" % v for v in (2, 3, 4)]),
    (81, "Audio", "WAVE audio", "wav", "audio", 65536, [RIFF + ",8='WAVE'"]),
    (82, "Audio", "FLAC audio", "flac", "audio", 65536, ["0='fLaC'"]),
    (83, "Audio", "Ogg audio", "ogg;oga;opus", "audio", 16384, ["0='OggS',4=$00,5=$02"]),
    (84, "Audio", "MPEG-4 audio", "m4a;m4b", "audio", 32768, brands("M4A ", "M4B ")),
    (125, "Audio", "MP3 audio", "mp3", "audio", 16384, mp3_frames("FB")),
    (129, "Audio", "MP3 audio (MPEG-2)", "mp3", "audio", 16384, mp3_frames("F3")),
    (130, "Audio", "MP3 audio (MPEG-2.5)", "mp3", "audio", 16384, mp3_frames("E3")),
    (124, "Audio", "MIDI music", "mid;midi;kar", "audio", 64,
     ["0='MThd',4=$00,5=$00,6=$00,7=$06,8=$00,9=$%02X,14='MTrk'" % f for f in (0, 1, 2)]),
    (126, "Audio", "AIFF audio", "aif;aiff;aifc", "audio", 65536, ["0='FORM',8='AIFF'", "0='FORM',8='AIFC'"]),
    (127, "Audio", "Sun audio", "au;snd", "audio", 16384, ["0='.snd',4=$00,5=$00,6=$00,12=$00,13=$00,14=$00"]),
    # The first block of a WavPack file: version 4, block index 0 (later blocks carry their index).
    (128, "Audio", "WavPack audio", "wv", "audio", 65536, ["0='wvpk',9=$04,10=$00,16=$00,17=$00,18=$00,19=$00"]),

    # Video.
    (85, "Video", "MPEG-4 video", "mp4;m4v", "video", 1048576,
     brands("isom", "iso2", "iso4", "iso5", "iso6", "mp41", "mp42", "avc1", "dash", "mmp4", "MSNV", "M4V ", "M4VP", "f4v ", "XAVC")),
    (86, "Video", "QuickTime video", "mov;qt", "video", 1048576, brands("qt  ") + ["4='moov'"]),
    (87, "Video", "3GPP video", "3gp;3g2", "video", 262144, [FTYP + ",8='3gp'", FTYP + ",8='3g2'"]),
    (88, "Video", "Matroska video", "mkv;mka", "video", 1048576,
     [EBML + ",21=$42,22=$82,23=$88,24='matroska'", EBML + ",4=$01,28=$42,29=$82,30=$88,31='matroska'"]),
    (89, "Video", "WebM video", "webm", "video", 1048576,
     [EBML + ",21=$42,22=$82,23=$84,24='webm'", EBML + ",4=$01,28=$42,29=$82,30=$84,31='webm'"]),
    (90, "Video", "Windows Media video", "wmv;asf;wma", "video", 1048576,
     ["0=$30,1=$26,2=$B2,3=$75,4=$8E,5=$66,6=$CF,7=$11,8=$A6,9=$D9,10=$00,11=$AA,12=$00,13=$62,14=$CE,15=$6C"]),
    (91, "Video", "Flash video", "flv", "video", 262144, ["0='FLV',3=$01"]),
    (92, "Video", "MPEG video", "mpg;mpeg;vob", "video", 1048576,
     ["0=$00,1=$00,2=$01,3=$BA,12=$00,13=$00,14=$01,15=$BB", "0=$00,1=$00,2=$01,3=$BA,14=$00,15=$00,16=$01,17=$BB"]),
    (502, "Video", "AVI video", "avi", "video", 1048576, [RIFF + ",8='AVI',11=$20"]),
]

KEY = r"HKEY_CURRENT_USER\Software\Vantrell\Media\1.0\Signatures"

def check(records):
    ids = [r[0] for r in records]
    assert len(ids) == len(set(ids)), "duplicate ids"
    for r in records:
        rid, group, title, exts, prefix, size, patterns = r[:7]
        assert 0 < rid <= 32767 and (rid >= 30 or rid in (1, 4, 7, 11, 24, 25)), rid
        assert size * 1024 < 2 ** 32, (rid, size)
        assert len(patterns) <= 99, rid
        for p in patterns:
            for part in p.split(","):
                value = part.split("=", 1)[1]
                if value[0] == "'":
                    assert value[-1] == "'" and not any(c in value[1:-1] for c in " ,'\"\\"), (rid, p)

def text(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"') + '"'

def main():
    check(RECORDS)
    lines = ["Windows Registry Editor Version 5.00", ""]
    lines += ["[%s]" % KEY, ""]
    for r in sorted(RECORDS, key=lambda r: r[0]):
        rid, group, title, exts, prefix, size, patterns = r[:7]
        flags = r[7] if len(r) > 7 else {}
        lines.append("[%s\\%05d]" % (KEY, rid))
        lines.append('"InternalProcessing"=dword:00000000')
        lines.append('"SearchEnable"=dword:%08x' % flags.get("search", 1))
        lines.append('"ShowFilesThisType"=dword:%08x' % flags.get("show", 1))
        lines.append('"Enable"=dword:00000001')
        lines.append('"View"=dword:00000001')
        lines.append('"DefaultSize"=dword:%08x' % size)
        lines.append('"SearchOrder"=dword:%08x' % 50)
        lines.append('"Title"=' + text(title))
        lines.append('"Description"=' + text(title))
        lines.append('"FileExtensions"=' + text(exts))
        lines.append('"Prefix"=' + text(prefix))
        lines.append('"Group"=' + text(group))
        lines.append('"LastUpdate"=' + text("2024-01-01"))
        for n, p in enumerate(patterns, 1):
            lines.append('"Signature%02d"=%s' % (n, text(p)))
        lines.append("")
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "Signatures.reg")
    data = "\r\n".join(lines) + "\r\n"
    with open(out, "wb") as f:
        f.write(b"\xff\xfe" + data.encode("utf-16-le"))

if __name__ == "__main__":
    main()
