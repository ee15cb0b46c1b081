// Breakout: left and right move the paddle, Space serves the ball. Higher rows are worth more;
// three balls a game. Everything is drawn with the vector API so the movie needs no assets.
import flash.display.Shape;
import flash.display.Sprite;
import flash.events.Event;
import flash.events.KeyboardEvent;
import flash.text.TextField;
import flash.text.TextFieldAutoSize;
import flash.text.TextFormat;
import flash.text.TextFormatAlign;
import flash.ui.Keyboard;

enum State {
	Title;
	Serve; // the ball rests on the paddle until Space
	Playing;
	Over;
	Won;
}

class Main extends Sprite {
	static inline var W = 480;
	static inline var H = 360;
	static inline var TOP = 30; // the score bar; the ball bounces off its lower edge
	static inline var COLS = 8;
	static inline var ROWS = 5;
	static inline var BRICK_W = 56;
	static inline var BRICK_H = 16;
	static inline var BRICK_GAP = 4;
	static inline var BRICKS_Y = 60;
	static inline var PADDLE_W = 80;
	static inline var PADDLE_H = 10;
	static inline var PADDLE_Y = 330;
	static inline var PADDLE_SPEED = 380.0; // pixels a second
	static inline var BALL_R = 6;
	static inline var START_SPEED = 260.0;
	static inline var MAX_SPEED = 420.0;
	static inline var LIVES = 3;

	static var ROW_COLOURS = [0xE84A5F, 0xFF847C, 0xFECEA8, 0x99B898, 0x6CB4D9];

	var scene = new Shape();
	var scoreText:TextField;
	var messageText:TextField;

	var state = Title;
	var bricks:Array<Bool> = []; // COLS x ROWS, row by row; true while the brick stands
	var standing = 0;
	var paddleX = 0.0; // left edge
	var ballX = 0.0;
	var ballY = 0.0;
	var vx = 0.0;
	var vy = 0.0;
	var speed = START_SPEED;
	var score = 0;
	var lives = LIVES;
	var leftHeld = false;
	var rightHeld = false;
	var lastFrame = 0;

	static function main() {
		flash.Lib.current.addChild(new Main());
	}

	function new() {
		super();
		addChild(scene);
		scoreText = makeText(16, 0xFFFFFF);
		scoreText.x = 10;
		scoreText.y = 5;
		messageText = makeText(20, 0xFFE66D);
		addChild(scoreText);
		addChild(messageText);

		newGame();
		state = Title;
		showMessage("BREAKOUT\n\nLeft and Right move the paddle.\nSpace serves the ball.\n\nBest score: " + BestScore.load() + "\n\nPress Space to start");
		draw();
		if (stage != null)
			onStage(null);
		else
			addEventListener(Event.ADDED_TO_STAGE, onStage);
	}

	function onStage(_:Event) {
		removeEventListener(Event.ADDED_TO_STAGE, onStage);
		stage.addEventListener(KeyboardEvent.KEY_DOWN, onKeyDown);
		stage.addEventListener(KeyboardEvent.KEY_UP, onKeyUp);
		stage.addEventListener(Event.ENTER_FRAME, onFrame);
		stage.focus = stage;
		lastFrame = flash.Lib.getTimer();
		announceStart("breakout");
	}

	// Lets an automated test see that the movie really runs; a host without the hook is fine.
	static function announceStart(game:String) {
		try {
			if (flash.external.ExternalInterface.available)
				flash.external.ExternalInterface.call("keloMovieStarted", game);
		} catch (e:Dynamic) {}
	}

	function makeText(size:Int, colour:Int):TextField {
		var t = new TextField();
		t.defaultTextFormat = new TextFormat("_sans", size, colour, true, null, null, null, null, TextFormatAlign.CENTER);
		t.autoSize = TextFieldAutoSize.LEFT;
		t.selectable = false;
		t.mouseEnabled = false;
		return t;
	}

	function showMessage(text:String) {
		messageText.text = text;
		messageText.visible = text != "";
		messageText.x = (W - messageText.width) / 2;
		// Below the bricks, so the wall stays visible behind the message.
		messageText.y = 240 - messageText.height / 2;
	}

	function newGame() {
		bricks = [for (i in 0...COLS * ROWS) true];
		standing = COLS * ROWS;
		score = 0;
		lives = LIVES;
		paddleX = (W - PADDLE_W) / 2;
		serve();
	}

	function serve() {
		state = Serve;
		speed = START_SPEED;
		placeBallOnPaddle();
		updateScore();
	}

	function placeBallOnPaddle() {
		ballX = paddleX + PADDLE_W / 2;
		ballY = PADDLE_Y - BALL_R - 1;
	}

	function onKeyDown(e:KeyboardEvent) {
		switch (e.keyCode) {
			case Keyboard.LEFT: leftHeld = true;
			case Keyboard.RIGHT: rightHeld = true;
			case Keyboard.SPACE, Keyboard.ENTER:
				switch (state) {
					case Title:
						showMessage("");
						serve();
					case Over, Won:
						showMessage("");
						newGame();
					case Serve:
						state = Playing;
						// Off at a slight angle, towards the side the paddle is moving to.
						var lean = rightHeld ? 0.35 : (leftHeld ? -0.35 : (Math.random() - 0.5) * 0.5);
						vx = speed * Math.sin(lean);
						vy = -speed * Math.cos(lean);
					case Playing:
				}
			default:
		}
	}

	function onKeyUp(e:KeyboardEvent) {
		switch (e.keyCode) {
			case Keyboard.LEFT: leftHeld = false;
			case Keyboard.RIGHT: rightHeld = false;
			default:
		}
	}

	function onFrame(_:Event) {
		var now = flash.Lib.getTimer();
		// A long pause (a hidden window, a slow frame) must not throw the ball through a wall.
		var dt = Math.min((now - lastFrame) / 1000, 0.05);
		lastFrame = now;
		if (state == Serve || state == Playing) {
			var move = (rightHeld ? 1 : 0) - (leftHeld ? 1 : 0);
			paddleX = Math.max(0, Math.min(W - PADDLE_W, paddleX + move * PADDLE_SPEED * dt));
		}
		if (state == Serve)
			placeBallOnPaddle();
		if (state == Playing) {
			// Small steps, so a fast ball cannot jump over a brick or the paddle.
			var steps = Math.ceil(speed * dt / 3);
			for (i in 0...steps) {
				if (!moveBall(dt / steps))
					break;
			}
		}
		draw();
	}

	// Moves the ball once; false when the step ended the ball's flight.
	function moveBall(dt:Float):Bool {
		ballX += vx * dt;
		ballY += vy * dt;

		if (ballX < BALL_R) {
			ballX = BALL_R;
			vx = Math.abs(vx);
		} else if (ballX > W - BALL_R) {
			ballX = W - BALL_R;
			vx = -Math.abs(vx);
		}
		if (ballY < TOP + BALL_R) {
			ballY = TOP + BALL_R;
			vy = Math.abs(vy);
		}

		if (vy > 0 && ballY + BALL_R >= PADDLE_Y && ballY - BALL_R <= PADDLE_Y + PADDLE_H
			&& ballX >= paddleX - BALL_R && ballX <= paddleX + PADDLE_W + BALL_R) {
			// Where the ball lands on the paddle sets the angle it leaves at: the edges send it
			// off steeply sideways, so the player can aim.
			var offset = (ballX - (paddleX + PADDLE_W / 2)) / (PADDLE_W / 2);
			var angle = Math.max(-1, Math.min(1, offset)) * Math.PI / 3;
			vx = speed * Math.sin(angle);
			vy = -speed * Math.cos(angle);
			ballY = PADDLE_Y - BALL_R;
		}

		if (hitBrick())
			return state == Playing;

		if (ballY - BALL_R > H) {
			lives--;
			updateScore();
			if (lives <= 0) {
				state = Over;
				showMessage("GAME OVER\n\nScore: " + score + "     Best: " + BestScore.offer(score) + "\n\nPress Space to play again");
			} else {
				state = Serve;
				placeBallOnPaddle();
			}
			return false;
		}
		return true;
	}

	function hitBrick():Bool {
		for (row in 0...ROWS) {
			for (col in 0...COLS) {
				if (!bricks[row * COLS + col])
					continue;
				var left = brickX(col);
				var top = brickY(row);
				var overlapX = Math.min(ballX + BALL_R, left + BRICK_W) - Math.max(ballX - BALL_R, left);
				var overlapY = Math.min(ballY + BALL_R, top + BRICK_H) - Math.max(ballY - BALL_R, top);
				if (overlapX <= 0 || overlapY <= 0)
					continue;
				bricks[row * COLS + col] = false;
				standing--;
				score += (ROWS - row) * 10;
				speed = Math.min(MAX_SPEED, speed + 4);
				// Bounce off the side the ball went in least: a shallow overlap sideways means
				// it hit the brick's end.
				if (overlapX < overlapY)
					vx = ballX < left + BRICK_W / 2 ? -Math.abs(vx) : Math.abs(vx);
				else
					vy = ballY < top + BRICK_H / 2 ? -Math.abs(vy) : Math.abs(vy);
				var scale = speed / Math.sqrt(vx * vx + vy * vy);
				vx *= scale;
				vy *= scale;
				updateScore();
				if (standing == 0) {
					state = Won;
					showMessage("YOU CLEARED THE WALL!\n\nScore: " + score + "     Best: " + BestScore.offer(score) + "\n\nPress Space to play again");
				}
				return true;
			}
		}
		return false;
	}

	static inline function brickX(col:Int):Float {
		return BRICK_GAP / 2 + col * (BRICK_W + BRICK_GAP);
	}

	static inline function brickY(row:Int):Float {
		return BRICKS_Y + row * (BRICK_H + BRICK_GAP);
	}

	function updateScore() {
		scoreText.text = "Score: " + score + "     Balls: " + lives;
	}

	function draw() {
		var g = scene.graphics;
		g.clear();
		g.beginFill(0x2A2E45);
		g.drawRect(0, 0, W, TOP);
		g.endFill();

		for (row in 0...ROWS) {
			for (col in 0...COLS) {
				if (!bricks[row * COLS + col])
					continue;
				g.beginFill(ROW_COLOURS[row]);
				g.drawRect(brickX(col), brickY(row), BRICK_W, BRICK_H);
				g.endFill();
				// A lighter top edge gives the bricks a little depth.
				g.beginFill(0xFFFFFF, 0.3);
				g.drawRect(brickX(col), brickY(row), BRICK_W, 3);
				g.endFill();
			}
		}

		g.beginFill(0xDDE3F0);
		g.drawRoundRect(paddleX, PADDLE_Y, PADDLE_W, PADDLE_H, 8, 8);
		g.endFill();

		if (state != Over) {
			g.beginFill(0xFFFFFF);
			g.drawCircle(ballX, ballY, BALL_R);
			g.endFill();
		}

		if (state == Title || state == Over || state == Won) {
			g.beginFill(0x000000, 0.55);
			g.drawRect(0, TOP, W, H - TOP);
			g.endFill();
		}
	}
}
