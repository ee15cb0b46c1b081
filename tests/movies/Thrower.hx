import flash.display.Sprite;

/// A movie that draws, then throws an error its script never catches as it starts.
class Thrower {
    static function main() {
        var square = new Sprite();
        square.graphics.beginFill(0xCC3300);
        square.graphics.drawRect(10, 10, 80, 80);
        square.graphics.endFill();
        flash.Lib.current.addChild(square);
        throw "thrown at start";
    }
}
