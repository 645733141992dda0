// Reads a PNG and prints what the render tests check:
//   size W H
//   corner R G B          the colour of the top-left pixel (the background)
//   other N               pixels that differ from the corner colour
//   dominant R G B N      pixels whose channel (R, G or B) exceeds both others by 60
#include <QImage>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: png_probe FILE.png\n", stderr);
        return 2;
    }
    QImage image(QString::fromLocal8Bit(argv[1]));
    if (image.isNull()) {
        std::fprintf(stderr, "png_probe: cannot read %s\n", argv[1]);
        return 1;
    }
    image = image.convertToFormat(QImage::Format_RGB32);
    const QRgb corner = image.pixel(0, 0);
    long other = 0;
    long dominant[3] = {0, 0, 0};
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (p != corner) ++other;
            const int c[3] = {qRed(p), qGreen(p), qBlue(p)};
            for (int i = 0; i < 3; ++i) {
                if (c[i] > c[(i + 1) % 3] + 60 && c[i] > c[(i + 2) % 3] + 60) ++dominant[i];
            }
        }
    }
    std::printf("size %d %d\ncorner %d %d %d\nother %ld\ndominant %ld %ld %ld\n", image.width(),
                image.height(), qRed(corner), qGreen(corner), qBlue(corner), other, dominant[0],
                dominant[1], dominant[2]);
    return 0;
}
