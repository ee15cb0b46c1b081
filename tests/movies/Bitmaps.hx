import flash.display.Bitmap;
import flash.display.BitmapData;
import flash.events.Event;

/// Moving bitmaps, as a sprite game's are: 100 smoothed sprites of eight 64 x 64 pictures with
/// soft edges, drifting, turning and growing over a full-stage background picture.
class Bitmaps {
    static function picture(seed:Int):BitmapData {
        var data = new BitmapData(64, 64, true, 0);
        for (y in 0...64) {
            for (x in 0...64) {
                var dx = x - 32, dy = y - 32;
                var d = Math.sqrt(dx * dx + dy * dy);
                if (d < 31) {
                    var alpha = Std.int(255 * Math.min(1, (31 - d) / 6));
                    var red = (x * 4 + seed * 40) & 0xFF;
                    var green = (y * 4 + seed * 90) & 0xFF;
                    var blue = ((x ^ y) * 8 + seed * 20) & 0xFF;
                    data.setPixel32(x, y, (alpha << 24) | (red << 16) | (green << 8) | blue);
                }
            }
        }
        return data;
    }

    static function main() {
        var root = flash.Lib.current;
        var background = new BitmapData(640, 480, false, 0);
        for (y in 0...480) {
            for (x in 0...640) {
                background.setPixel(x, y, ((x >> 3) ^ (y >> 3)) * 0x030507 & 0xFFFFFF);
            }
        }
        root.addChild(new Bitmap(background));
        var pictures = [for (seed in 0...8) picture(seed)];
        var sprites = [];
        for (i in 0...100) {
            var sprite = new Bitmap(pictures[i % pictures.length]);
            sprite.smoothing = true;
            root.addChild(sprite);
            sprites.push(sprite);
        }
        var frame = 0;
        root.addEventListener(Event.ENTER_FRAME, function(_) {
            ++frame;
            for (i in 0...sprites.length) {
                var sprite = sprites[i];
                var t = (frame + i * 13) * 0.03;
                sprite.x = 290 + 300 * Math.sin(t + i * 0.3);
                sprite.y = 210 + 220 * Math.cos(t * 1.3 + i * 0.7);
                sprite.rotation = (frame * 2 + i * 9) % 360;
                sprite.scaleX = sprite.scaleY = 0.6 + 0.4 * Math.sin(t * 2);
            }
        });
    }
}
