# Writes a presentation package (.odp) whose slides each carry an embedded media file on a solid
# background: the office converts it into the PowerPoint formats with the media inside.
# Usage: BuildMediaDeck.py <media file> <mime type> <out.odp>
#          one slide (background #2080e0), its medium played over and over;
#        BuildMediaDeck.py [--click-started <slide>] --advance <seconds> <out.odp> (<media file> <mime type> <#rrggbb>)...
#          one slide per medium, each advancing after that time, each medium played once; on the
#          slide given (1-based) the medium starts on the first click, when a yellow box appears
#          in the top left corner.
import sys
import zipfile

args = sys.argv[1:]
click_started = None
if args[0] == "--click-started":
    click_started, args = int(args[1]), args[2:]
if args[0] == "--advance":
    advance, out = float(args[1]), args[2]
    slides = [tuple(args[i:i + 3]) for i in range(3, len(args), 3)]
    loop = "false"
else:
    advance, out = None, args[2]
    slides = [(args[0], args[1], "#2080e0")]
    loop = "true"

ns = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
      'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
      'xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" '
      'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
      'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
      'xmlns:xlink="http://www.w3.org/1999/xlink" xmlns:smil="urn:oasis:names:tc:opendocument:xmlns:smil-compatible:1.0" '
      'xmlns:anim="urn:oasis:names:tc:opendocument:xmlns:animation:1.0" office:version="1.2"')
styles = f'''<?xml version="1.0" encoding="UTF-8"?>
<office:document-styles {ns}>
 <office:automatic-styles><style:page-layout style:name="pm"><style:page-layout-properties fo:margin-top="0cm" fo:margin-bottom="0cm" fo:margin-left="0cm" fo:margin-right="0cm" fo:page-width="25.4cm" fo:page-height="19.05cm" style:print-orientation="landscape"/></style:page-layout></office:automatic-styles>
 <office:master-styles><style:master-page style:name="Default" style:page-layout-name="pm"/></office:master-styles>
</office:document-styles>
'''
timing = ""
if advance is not None:
    whole = int(advance)
    timing = (f' presentation:transition-type="automatic" '
              f'presentation:duration="PT00H{whole // 60:02d}M{whole % 60:02d}.{int((advance - whole) * 1000):03d}S"')
page_styles, pages, entries = ('<style:style style:name="box" style:family="graphic"><style:graphic-properties '
                                'draw:stroke="none" draw:fill="solid" draw:fill-color="#ffff00"/></style:style>'), "", ""
for i, (media, mime, colour) in enumerate(slides):
    name = f"Media/{i + 1}-" + media.rsplit("/", 1)[-1]
    page_styles += (f'<style:style style:name="dp{i}" style:family="drawing-page"><style:drawing-page-properties '
                    f'draw:background-size="full" draw:fill="solid" draw:fill-color="{colour}"{timing}/></style:style>')
    box, effects = "", ""
    if click_started == i + 1:
        box = ('   <draw:rect draw:style-name="box" xml:id="box" draw:id="box" svg:x="0.5cm" svg:y="0.5cm" '
               'svg:width="5.5cm" svg:height="4cm"/>\n')
        effects = (
            '   <anim:par presentation:node-type="timing-root"><anim:seq presentation:node-type="main-sequence">'
            '<anim:par smil:begin="next"><anim:par smil:begin="0s">'
            '<anim:par smil:begin="0s" smil:fill="hold" presentation:node-type="on-click" presentation:preset-class="entrance" '
            'presentation:preset-id="ooo-entrance-appear"><anim:set smil:begin="0s" smil:dur="0.001s" smil:fill="hold" '
            'smil:targetElement="box" smil:attributeName="visibility" smil:to="visible"/></anim:par>'
            '<anim:par smil:begin="0s" smil:fill="hold" presentation:node-type="with-previous" '
            'presentation:preset-class="media-call" presentation:preset-id="ooo-media-start">'
            '<anim:command smil:begin="0s" smil:targetElement="medium" anim:command="play"/></anim:par>'
            '</anim:par></anim:par></anim:seq></anim:par>\n')
    frame_id = ' xml:id="medium" draw:id="medium"' if click_started == i + 1 else ""
    pages += f'''  <draw:page draw:name="page{i + 1}" draw:style-name="dp{i}" draw:master-page-name="Default">
{box}   <draw:frame{frame_id} svg:width="12.7cm" svg:height="9.525cm" svg:x="6.35cm" svg:y="4.7625cm"><draw:plugin xlink:href="{name}" xlink:type="simple" xlink:show="embed" xlink:actuate="onLoad" draw:mime-type="application/vnd.sun.star.media"><draw:param draw:name="Loop" draw:value="{loop}"/><draw:param draw:name="MediaMimeType" draw:value="{mime}"/></draw:plugin></draw:frame>
{effects}  </draw:page>
'''
    entries += f' <manifest:file-entry manifest:full-path="{name}" manifest:media-type="{mime}"/>\n'
content = f'''<?xml version="1.0" encoding="UTF-8"?>
<office:document-content {ns}>
 <office:automatic-styles>{page_styles}</office:automatic-styles>
 <office:body><office:presentation>
{pages} </office:presentation></office:body>
</office:document-content>
'''
manifest = f'''<?xml version="1.0" encoding="UTF-8"?>
<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">
 <manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.presentation"/>
 <manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>
 <manifest:file-entry manifest:full-path="styles.xml" manifest:media-type="text/xml"/>
{entries}</manifest:manifest>
'''
with zipfile.ZipFile(out, "w") as z:
    z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.presentation")
    z.writestr("META-INF/manifest.xml", manifest)
    z.writestr("content.xml", content)
    z.writestr("styles.xml", styles)
    for i, (media, mime, colour) in enumerate(slides):
        z.write(media, f"Media/{i + 1}-" + media.rsplit("/", 1)[-1])
