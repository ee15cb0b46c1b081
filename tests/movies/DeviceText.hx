import flash.events.Event;
import flash.external.ExternalInterface;
import flash.text.TextField;
import flash.text.TextFormat;

/// Text in the fonts of the player's system, none embedded, in 32 pixel letters black on a white
/// 400 x 300 stage: rows 380 x 50 pixels, at x 10 and y 10, 70, 130 and 190, holding Chinese in
/// "宋体", Chinese in "黑体", Latin in "Arial" and Latin in "宋体"; below them nothing. After its
/// second frame the movie reports "devicetext shown" to the page.
class DeviceText {
    static inline var kChinese = "贪吃蛇游戏开始";
    static inline var kLatin = "Snake Game Start";

    static function main() {
        var root = flash.Lib.current;
        var rows = [["宋体", kChinese], ["黑体", kChinese], ["Arial", kLatin], ["宋体", kLatin]];
        for (i in 0...rows.length) {
            var field = new TextField();
            field.embedFonts = false;
            field.selectable = false;
            field.defaultTextFormat = new TextFormat(rows[i][0], 32, 0x000000);
            field.x = 10;
            field.y = 10 + 60 * i;
            field.width = 380;
            field.height = 50;
            field.text = rows[i][1];
            root.addChild(field);
        }
        var frames = 0;
        root.addEventListener(Event.ENTER_FRAME, function(_) {
            if (++frames == 2 && ExternalInterface.available) {
                ExternalInterface.call("console.log", "devicetext shown");
            }
        });
    }
}
