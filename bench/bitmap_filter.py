# A 3x3 convolution over a 240x240 RGB565 picture, ten passes: bitmapfilter
# on the board, Pillow's ImageFilter.Kernel under CPython (the runner's
# ratio is then against Pillow's C loop).
try:
    import bitmapfilter
    import bitmaptools
    import displayio

    picture = displayio.Bitmap(240, 240, 65536)
    for y in range(0, 240, 6):
        bitmaptools.fill_region(picture, 0, y, 240, y + 3, (y * 997) & 0xFFFF)

    def smooth():
        bitmapfilter.morph(picture, [1, 2, 1, 2, 4, 2, 1, 2, 1])
        return picture[120, 120]
except ImportError:
    from PIL import Image, ImageFilter

    picture = Image.new("RGB", (240, 240))
    for y in range(0, 240, 6):
        picture.paste(((y * 7) & 255, (y * 13) & 255, (y * 29) & 255), (0, y, 240, y + 3))
    kernel = ImageFilter.Kernel((3, 3), [1, 2, 1, 2, 4, 2, 1, 2, 1])

    def smooth():
        global picture
        picture = picture.filter(kernel)
        return picture.getpixel((120, 120))[0]

for _ in range(10):
    smooth()
print("done")
