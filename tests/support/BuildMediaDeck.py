# Writes a one-slide presentation package (.odp) whose slide carries an embedded media file on
# a solid background: the office converts it into the PowerPoint formats with the media inside.
# Usage: BuildMediaDeck.py <media file> <mime type> <out.odp>
import sys
import zipfile

media, mime, out = sys.argv[1], sys.argv[2], sys.argv[3]
name = "Media/" + media.rsplit("/", 1)[-1]
ns = ('xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
      'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
      'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
      'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
      'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
      'xmlns:xlink="http://www.w3.org/1999/xlink" office:version="1.2"')
styles = f'''<?xml version="1.0" encoding="UTF-8"?>
<office:document-styles {ns}>
 <office:automatic-styles><style:page-layout style:name="pm"><style:page-layout-properties fo:margin-top="0cm" fo:margin-bottom="0cm" fo:margin-left="0cm" fo:margin-right="0cm" fo:page-width="25.4cm" fo:page-height="19.05cm" style:print-orientation="landscape"/></style:page-layout></office:automatic-styles>
 <office:master-styles><style:master-page style:name="Default" style:page-layout-name="pm"/></office:master-styles>
</office:document-styles>
'''
content = f'''<?xml version="1.0" encoding="UTF-8"?>
<office:document-content {ns}>
 <office:automatic-styles><style:style style:name="dp0" style:family="drawing-page"><style:drawing-page-properties draw:background-size="full" draw:fill="solid" draw:fill-color="#2080e0"/></style:style></office:automatic-styles>
 <office:body><office:presentation>
  <draw:page draw:name="page1" draw:style-name="dp0" draw:master-page-name="Default">
   <draw:frame svg:width="12.7cm" svg:height="9.525cm" svg:x="6.35cm" svg:y="4.7625cm"><draw:plugin xlink:href="{name}" xlink:type="simple" xlink:show="embed" xlink:actuate="onLoad" draw:mime-type="application/vnd.sun.star.media"><draw:param draw:name="Loop" draw:value="true"/><draw:param draw:name="MediaMimeType" draw:value="{mime}"/></draw:plugin></draw:frame>
  </draw:page>
 </office:presentation></office:body>
</office:document-content>
'''
manifest = f'''<?xml version="1.0" encoding="UTF-8"?>
<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">
 <manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.presentation"/>
 <manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>
 <manifest:file-entry manifest:full-path="styles.xml" manifest:media-type="text/xml"/>
 <manifest:file-entry manifest:full-path="{name}" manifest:media-type="{mime}"/>
</manifest:manifest>
'''
with zipfile.ZipFile(out, "w") as z:
    z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.presentation")
    z.writestr("META-INF/manifest.xml", manifest)
    z.writestr("content.xml", content)
    z.writestr("styles.xml", styles)
    z.write(media, name)
