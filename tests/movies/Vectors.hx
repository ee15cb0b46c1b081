import flash.display.GradientType;
import flash.display.Shape;
import flash.events.Event;
import flash.geom.Matrix;

/// Heavy vector animation, as an action game's effects are: 60 shapes, every one drawn anew
/// each frame (stars with outlines, half of them in gradients), turning and moving over the
/// whole stage.
class Vectors {
    static function main() {
        var root = flash.Lib.current;
        var shapes = [];
        for (i in 0...60) {
            var shape = new Shape();
            root.addChild(shape);
            shapes.push(shape);
        }
        var frame = 0;
        var gradient = new Matrix();
        root.addEventListener(Event.ENTER_FRAME, function(_) {
            ++frame;
            for (i in 0...shapes.length) {
                var shape = shapes[i];
                var t = (frame + i * 11) * 0.04;
                var radius = 18 + 12 * Math.sin(t * 1.7);
                var g = shape.graphics;
                g.clear();
                g.lineStyle(2, (i * 0x3F1F7) & 0xFFFFFF);
                var colour = ((i * 0x9E37) ^ (frame * 0x10101)) & 0xFFFFFF;
                if (i % 2 == 0) {
                    gradient.createGradientBox(radius * 2, radius * 2, t, -radius, -radius);
                    g.beginGradientFill(GradientType.RADIAL, [colour, 0xFFFFFF - colour],
                                        [1.0, 0.6], [0, 255], gradient);
                } else {
                    g.beginFill(colour, 0.8);
                }
                var points = 5 + i % 7;
                for (k in 0...points * 2) {
                    var angle = k * Math.PI / points + t;
                    var r = k % 2 == 0 ? radius : radius * 0.45;
                    var x = r * Math.cos(angle);
                    var y = r * Math.sin(angle);
                    if (k == 0) g.moveTo(x, y) else g.curveTo(x * 1.1, y * 1.1, x, y);
                }
                g.endFill();
                shape.x = 320 + 280 * Math.sin(t * 0.7 + i);
                shape.y = 240 + 200 * Math.cos(t * 0.9 + i * 0.5);
                shape.rotation = frame * 3 + i;
            }
        });
    }
}
